#pragma once

// Texts and addresses the product owner sets; the launcher only prints them.

// The build's version text; its last word names the platform it was built for.
inline constexpr const char* kProductVersion = "master SERVER v1.0.0.650 linux64";

inline constexpr const char* kUsageTermsLines =
	"By running this server you agree to the Quovan Platform Server terms of service,\n"
	"published at https://quovan.example/terms.\n";

inline constexpr const char* kUsageDocumentationAddress = "https://quovan.example/docs/server";

inline constexpr const char* kProcessorHelpAddress = "https://quovan.example/docs/server/processor";
