// The error state every library shares: per thread, plus the process-wide
// record of the first fatal report.

#include "ErrorData.h"

extern "C" KY_EXPORT ErrorData* GetErrorData()
{
	static FatalRecord process;
	thread_local ErrorData data = [] {
		ErrorData fresh;
		fresh.process = &process;
		return fresh;
	}();
	return &data;
}
