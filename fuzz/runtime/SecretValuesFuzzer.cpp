// Where a console text gives a setting a value, and which of those are
// secret. Besides memory safety:
//   - the places are in the text, in its order, and do not overlap;
//   - each starts and ends between characters, never inside one, so the
//     pages can turn them into places of their own text;
//   - the value of a secret setting is secret, and the secret values are
//     those the secret search finds;
//   - hiding every secret place takes out exactly those bytes.

#include "console/SecretSettings.h"
#include "console/SecretValues.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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
	std::vector<console::SettingValue> secrets;
	for (const console::SettingValue& value : console::FindSettingValues(text))
	{
		Check(value.offset >= end);
		Check(value.length <= text.size() - value.offset);
		Check(value.length > 0);
		Check(StartsACharacter(text, value.offset));
		Check(StartsACharacter(text, value.offset + value.length));
		Check(value.secret || !console::IsSecretSetting(value.name));
		end = value.offset + value.length;
		if (value.secret)
		{
			hiddenBytes += value.length;
			secrets.push_back(value);
		}
	}
	std::vector<console::SettingValue> found = console::FindSecretValues(text);
	Check(found.size() == secrets.size());
	for (size_t i = 0; i < found.size() && i < secrets.size(); ++i)
	{
		Check(found[i].offset == secrets[i].offset && found[i].length == secrets[i].length);
	}
	Check(console::HideSecretValues(text, "").size() == text.size() - hiddenBytes);
	return 0;
}
