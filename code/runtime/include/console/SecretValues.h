#pragma once

// Where a console text gives a secret setting (console/SecretSettings.h) a
// value, read as the console reads it: the text is cut into commands at ';'
// and line breaks and each command into words, with the console's own
// quoting, JSON words and comments. A command gives a value in every form
// the console takes:
//
//   set NAME VALUE      (and seta, sets, setr; any case)
//   seta ["NAME","VALUE"]
//   toggle NAME A B
//   NAME VALUE          (a setting's own command)
//
// The value is everything after the name, to the command's last word, so a
// value in quotes, one with blanks, and words a mistyped command would take
// for extra arguments are covered alike. A single text may be one typed
// line or a whole configuration file.

#include "KyExport.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console
{
struct SecretValue
{
	// The setting's name as the text spells it.
	std::string name;
	// The bytes of the text that give the value, quotes included.
	size_t offset;
	size_t length;
};

// In the order of the text; invalid UTF-8 in a command gives none for it,
// as the console runs nothing of such a command.
KY_EXPORT std::vector<SecretValue> FindSecretValues(std::string_view text);

// The text with every such value replaced by `shown`.
KY_EXPORT std::string HideSecretValues(std::string_view text, std::string_view shown);
}
