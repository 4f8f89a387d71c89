#include "ScriptStream.h"

#include <limits>

namespace ky
{
result_t ReadStream(kyIStream* stream, std::vector<char>* bytes)
{
	uint64_t length = 0;
	result_t result = stream->GetLength(&length);
	if (KY_FAILED(result))
	{
		return result;
	}
	if (length > std::numeric_limits<uint32_t>::max())
	{
		return KY_E_INVALIDARG;
	}
	bytes->resize(length);
	size_t filled = 0;
	while (filled < length)
	{
		uint32_t read = 0;
		result = stream->Read(bytes->data() + filled, static_cast<uint32_t>(length - filled), &read);
		if (KY_FAILED(result))
		{
			return result;
		}
		if (read == 0 || read > length - filled)
		{
			break;
		}
		filled += read;
	}
	bytes->resize(filled);
	return KY_S_OK;
}
}
