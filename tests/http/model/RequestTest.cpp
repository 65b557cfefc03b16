#include "vyn/http/Request.h"

#include <gtest/gtest.h>

#include "http/curl/CurlHttpUtils.h"
#include "vyn/http/MultiformRequest.h"
#include "vyn/http/Proxy.h"

namespace vyn::http {
namespace {

TEST(Request, DefaultsOfARequestBuiltFromAUrl) {
    Request request("https://h/p");
    const auto options = request.getOptions();
    EXPECT_EQ(options->url, "https://h/p");
    EXPECT_EQ(options->method, HttpMethod::GET);
    EXPECT_TRUE(options->followRedirects);
    EXPECT_EQ(options->acceptableProtocols, 7u);
    EXPECT_EQ(options->redactionFlags, 0u);
    EXPECT_FALSE(options->useSNI());
    EXPECT_FALSE(options->cookieMandatory());
    EXPECT_EQ(options->certIdentityValidationModel, IdentityMatchModel::SOFT_MATCH);
    ASSERT_TRUE(options->headers);
    EXPECT_TRUE(options->headers->empty());
    EXPECT_FALSE(request.getIsUseSystemProxy());
    EXPECT_TRUE(request.shouldWaitUntilProxyCredentialReady());
    EXPECT_FALSE(request.isCancelled());
    request.cancel();
    EXPECT_TRUE(request.isCancelled());

    // Requests built on one options object see the same object.
    Request other(options);
    other.getOptions()->url = "https://other/";
    EXPECT_EQ(request.getOptions()->url, "https://other/");
}

TEST(Request, SerializeOfDefaultOptions) {
    Request request("https://h/p");
    EXPECT_EQ(request.serialize(),
              "[url] https://h/p\n"
              "[method] 0\n"
              "[followRedirects] 1\n"
              "[transferTimeout] 0\n"
              "[connectionTimeout] 0\n"
              "[numRetries] 0\n"
              "[authType] 0\n"
              "[acceptable cryptographic protocols]  TLS_1_0 TLS_1_1 TLS_1_2\n"
              "[useSystemProxy] 0\n"
              "[size of body] 0");
    EXPECT_EQ(Request(std::shared_ptr<HttpRequestOptions>()).serialize(), "");
}

TEST(Request, SerializeMasksSecretsAndNamesParts) {
    MultiformRequest request("https://user:secret@h/p");
    request.addPartFromString("field", "text", nullptr);
    auto options = request.getOptions();
    options->headers->push_back({"content-TYPE", "text/plain"});
    options->headers->push_back({"Authorization", "Bearer abc"});
    options->body = vyn::SecureString("hello");
    auto proxy = std::make_shared<Proxy>();
    proxy->setAuthentication("proxyuser", vyn::SecureString("proxypass"), ProxyAuthentication::BASIC);
    request.setProxy(proxy);

    const std::string text = request.serialize();
    EXPECT_NE(text.find("[url] https://user:*****@h/p\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[multiform part] field:1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[header] content-TYPE: text/plain\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[header] Authorization: Redacted\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[proxy]\nUsername: *****\nPassword: *****\n\t[bypass list]: "), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n[size of body] 5")) << text;
    for (const char* secret : {"secret", "Bearer", "proxyuser", "proxypass", "hello"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST(Request, OptionTexts) {
    HttpRequestOptions options("u");
    const struct {
        unsigned int mask;
        const char* text;
    } protocols[] = {
        {5, "[acceptable cryptographic protocols]  TLS_1_0 TLS_1_2"},
        {0, "[acceptable cryptographic protocols] "},
        {2, "[acceptable cryptographic protocols]  TLS_1_1"},
    };
    for (const auto& c : protocols) {
        options.acceptableProtocols = c.mask;
        EXPECT_EQ(options.acceptableProtocolsToString(), c.text);
    }
    const char* methods[] = {"GET", "POST", "PUT", "DELETE", "OPTIONS", "unknown"};
    for (std::uint32_t m = 0; m < 6; ++m) {
        options.method = static_cast<HttpMethod::Type>(m);
        EXPECT_EQ(options.methodToString(), methods[m]);
    }
}

TEST(Request, LoggableUrlFollowsTheRedactionFlags) {
    const struct {
        const char* url;
        unsigned int flags;
        const char* loggable;
    } cases[] = {
        {"https://api.x/api?q=1", 0, "https://api.x/api?q=1"},
        {"https://api.x/api?q=1", 2, ""},
        {"https://api.x/api?q=1", 6, ""},
        {"https://api.x/api", 4, "https://api.x/[...]"},
        {"https://h?t=s", 4, "https://h/[...]"},
        {"https://h#frag", 4, "https://h/[...]"},
        {"https://h", 4, "https://h"},
        {"https://h:8443", 4, "https://h:8443"},
        {"https://u:pw@h:1/x", 4, "https://u:*****@h:1/[...]"},
        {"https://u:pw@h/x", 0, "https://u:*****@h/x"},
        {"https://u@h/x", 0, "https://u@h/x"},
        {"https://h/x@y", 0, "https://h/x@y"},
        {"u:p:q@host/a", 4, "u:*****@host/[...]"},
    };
    for (const auto& c : cases) {
        auto request = std::make_shared<Request>(c.url);
        request->getOptions()->redactionFlags = c.flags;
        EXPECT_EQ(CurlHttpUtils::loggableUrl(request), c.loggable) << c.url << " flags " << c.flags;
    }
    EXPECT_EQ(CurlHttpUtils::loggableUrl(nullptr), "");
}

TEST(MultiformRequest, PartsKeepOrderAndBuffersAreCopied) {
    MultiformRequest request("https://h/upload");
    auto headers = std::make_shared<HeaderList>(HeaderList{{"X-Part", "1"}});
    std::string bytes("ab\0c", 4);
    request.addPartFromBuffer("buf", bytes.data(), 4, headers);
    bytes.assign("zzzz");
    request.addPartFromBuffer("empty", nullptr, 0, nullptr);
    request.addPartFromFile("file", "/tmp/x", nullptr);

    const auto& parts = request.getOptions()->multiformParts;
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]->type, MultiformPart::FROM_BUFFER);
    EXPECT_EQ(std::string(parts[0]->buffer, 5), std::string("ab\0c\0", 5));
    EXPECT_EQ(parts[0]->bufferLength, 4u);
    EXPECT_EQ(parts[0]->headers, headers);
    EXPECT_EQ(parts[1]->bufferLength, 0u);
    ASSERT_NE(parts[1]->buffer, nullptr);
    EXPECT_EQ(parts[1]->buffer[0], '\0');
    EXPECT_EQ(parts[2]->type, MultiformPart::FROM_FILE);
    EXPECT_EQ(parts[2]->filePath, "/tmp/x");
}

}  // namespace
}  // namespace vyn::http
