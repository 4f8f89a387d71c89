#pragma once

// What --version and --help print.

#include <string>
#include <string_view>

std::string VersionText();
std::string UsageText(std::string_view programPath);
