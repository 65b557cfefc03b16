#pragma once

#include <memory>
#include <string>

#include "platform/proxy/UserProxySettings.h"

namespace vyn::http {

class Proxy;

/// The proxy that `settings` give for `url`; what HttpProxyConfigurationReader answers for the user's settings.
std::shared_ptr<Proxy> proxyFromSettings(const platform::proxy::UserProxySettings& settings, const std::string& url);

/// One line for the log: the settings with the passwords in their URLs written as "*****".
std::string describeProxyConfig(const platform::proxy::UserProxySettings& settings);

}  // namespace vyn::http
