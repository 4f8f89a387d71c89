#pragma once

// Texts and addresses the product owner sets; the launcher only prints them.

// The build's version text; its last word names the platform it was built for.
inline constexpr const char* kProductVersion = "master SERVER v1.0.0.650 linux64";

inline constexpr const char* kUsageTermsLines =
	"By running this server you agree to the Quovan Platform Server terms of service,\n"
	"published at https://quovan.example/terms.\n";

// Where --help sends the reader: the README section that lists the
// command-line forms, which ships with every build.
inline constexpr const char* kUsageDocumentation = "the \"Quick start\" section of README.md";

inline constexpr const char* kProcessorHelpAddress = "https://quovan.example/docs/server/processor";
