#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlWriter.h"

namespace vyn::xml {
namespace {

TEST(XmlDocumentTest, SelectsNodesInDocumentOrderAndReadsTheFirstChildAsText) {
    const auto doc =
        Document::parse("<r><s><a>one</a></s><s><a><![CDATA[t<w>o]]></a></s><s><a><x>no</x></a></s><s><a/></s></r>");
    ASSERT_TRUE(doc);
    const auto found = doc->select("/r/s/a");
    ASSERT_EQ(found.status, QueryStatus::FOUND);
    ASSERT_EQ(found.nodes.size(), 4u);
    EXPECT_EQ(found.nodes[0].text(), "one");
    EXPECT_EQ(found.nodes[1].text(), "t<w>o");
    EXPECT_EQ(found.nodes[2].text(), "") << "an element as first child carries no text";
    EXPECT_EQ(found.nodes[3].text(), "");
    EXPECT_FALSE(found.nodes[3].hasChildren());

    EXPECT_EQ(doc->select("/r/missing").status, QueryStatus::NOT_FOUND);
    EXPECT_EQ(doc->root().name(), "r");
}

TEST(XmlDocumentTest, WalksChildrenAndSiblings) {
    const auto doc = Document::parse("<r>\n <a>1</a>\n <b>2</b>\n</r>");
    ASSERT_TRUE(doc);
    std::string seen;
    for (Node n = doc->root().firstChild(); n; n = n.next()) {
        seen += n.isElement() ? std::string(n.name()) + "=" + n.text() + ";" : "_";
    }
    EXPECT_EQ(seen, "_a=1;_b=2;_");
}

TEST(XmlDocumentTest, HostileOrBrokenInputFailsOrStaysHarmless) {
    const std::string marker = "marker-that-must-not-be-read";
    const auto secret = std::filesystem::temp_directory_path() / "vyn-xml-external-entity.txt";
    std::ofstream(secret) << marker;

    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        bomb += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            bomb += "&l" + std::to_string(i - 1) + ";";
        }
        bomb += "\">";
    }
    bomb += "]><r><a>&l9;</a></r>";

    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<r>";
    }

    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret.string() + "\">]><r><a>&x;</a></r>";
    const std::string externalDtd =
        "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file://" + secret.string() + "\"><r><a>x</a></r>";

    for (const std::string& text : {std::string(), std::string("not xml"), std::string("<r><a>cut"), bomb, deep}) {
        EXPECT_FALSE(Document::parse(text)) << text.substr(0, 60);
    }
    for (const std::string& text : {external, externalDtd}) {
        const auto doc = Document::parse(text);
        if (!doc) {
            continue;
        }
        const auto found = doc->select("/r/a");
        ASSERT_EQ(found.status, QueryStatus::FOUND);
        EXPECT_EQ(found.nodes[0].text().find(marker), std::string::npos);
    }
    std::filesystem::remove(secret);
}

TEST(XmlWriterTest, WritesTheHouseLayout) {
    Writer writer;
    ASSERT_EQ(writer.status(), Writer::Status::READY);
    EXPECT_TRUE(writer.startRoot("EdgeServerInfo", "1.0"));
    EXPECT_TRUE(writer.startElement("edgeRecord"));
    EXPECT_TRUE(writer.element("server", "a<&>\"b"));
    EXPECT_TRUE(writer.endElement());
    EXPECT_TRUE(writer.startElement("edgeServer"));
    EXPECT_TRUE(writer.element("server", ""));
    EXPECT_TRUE(writer.endElement());
    EXPECT_TRUE(writer.startElement("edgeRecordIP"));
    EXPECT_TRUE(writer.endElement());
    EXPECT_EQ(writer.finish(),
              "<EdgeServerInfo version=\"1.0\">\n"
              " <edgeRecord>\n"
              "  <server>a&lt;&amp;&gt;&quot;b</server>\n"
              " </edgeRecord>\n"
              " <edgeServer>\n"
              "  <server></server>\n"
              " </edgeServer>\n"
              " <edgeRecordIP/>\n"
              "</EdgeServerInfo>\n");
}

TEST(XmlWriterTest, WhatItWritesReadsBack) {
    const std::string text = "tab\there & \xc3\xa9 <b>";
    Writer writer;
    writer.startRoot("r", "1.0");
    writer.element("a", text);
    const auto written = writer.finish();
    ASSERT_TRUE(written);
    const auto doc = Document::parse(*written);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->select("/r/a").nodes.at(0).text(), text);
}

TEST(XmlWriterTest, RefusesNamesAndTextsThatWouldSpoilTheDocument) {
    for (const char* name : {"", "1host", "a:b", "a b", "<x>", "-a"}) {
        EXPECT_FALSE(isValidElementName(name)) << name;
    }
    for (const char* name : {"edge1.corp.localhost", "_x", "a-b_c.d"}) {
        EXPECT_TRUE(isValidElementName(name)) << name;
    }
    for (const std::string& text :
         {std::string("a\x01"), std::string("a\0b", 3), std::string("\xff"), std::string("\xed\xa0\x80")}) {
        EXPECT_FALSE(isValidText(text));
    }

    Writer writer;
    writer.startRoot("r", "1.0");
    EXPECT_FALSE(writer.element("10.0.0.1", "x"));
    EXPECT_FALSE(writer.element("ok", "")) << "a writer that failed stays failed";
    EXPECT_FALSE(writer.finish());

    Writer badText;
    badText.startRoot("r", "1.0");
    EXPECT_FALSE(badText.element("a", "\x02"));
    EXPECT_FALSE(badText.finish());
}

}  // namespace
}  // namespace vyn::xml
