// Where a console text gives a secret setting a value. Besides memory
// safety:
//   - the places are in the text, in its order, and do not overlap;
//   - each starts and ends between characters, never inside one, so the
//     pages can turn them into places of their own text;
//   - each names a secret setting;
//   - hiding every place takes out exactly those bytes.

#include "console/SecretSettings.h"
#include "console/SecretValues.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"

namespace
{
bool StartsACharacter(std::string_view text, size_t offset)
{
	return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view text(reinterpret_cast<const char*>(data), size);
	size_t end = 0;
	size_t hiddenBytes = 0;
	for (const console::SecretValue& value : console::FindSecretValues(text))
	{
		Check(value.offset >= end);
		Check(value.length <= text.size() - value.offset);
		Check(value.length > 0);
		Check(StartsACharacter(text, value.offset));
		Check(StartsACharacter(text, value.offset + value.length));
		Check(console::IsSecretSetting(value.name));
		end = value.offset + value.length;
		hiddenBytes += value.length;
	}
	Check(console::HideSecretValues(text, "").size() == text.size() - hiddenBytes);
	return 0;
}
