#pragma once

// The error state shared by every library through the runtime's GetErrorData:
// one record per thread, and one process-wide record of the first fatal
// report, so a second report anywhere is recognised as recursive.

#include "KyExport.h"

#include <string>

struct FatalRecord
{
	bool fatal = false;
	std::string firstText;
};

struct ErrorData
{
	FatalRecord* process = nullptr;
	bool recursive = false;
	std::string recursiveText;
	bool inError = false;
	std::string errorText;
};

extern "C" KY_EXPORT ErrorData* GetErrorData();
