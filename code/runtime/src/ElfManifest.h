#pragma once

// Reads a named section out of an ELF shared library on disk, without
// loading the library or running any of its code: the component manifest
// lives in the section ".kycomponent".

#include <expected>
#include <string>

std::expected<std::string, std::string> ReadElfSection(const std::string& path, const std::string& sectionName);
