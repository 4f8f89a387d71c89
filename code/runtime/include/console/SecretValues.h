#pragma once

// Where a console text gives a setting a value, and which of those values
// are secret (console/SecretSettings.h), read as the console reads it: the
// text is cut into commands at ';' and line breaks and each command into
// words, with the console's own quoting, JSON words and comments. A command
// gives a value in every form the console takes:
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
//
// A value is secret when it is a secret setting's, and also when it would
// give a secret a value once run as commands (`set x "set rcon_password
// pw"`, which a later `vstr x` runs): the setting that holds such a value is
// shown as a secret is, while it holds it. Such values are followed into
// the values they give in turn, 8 deep.

#include "KyExport.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console
{
struct SettingValue
{
	// The setting's name as the text spells it.
	std::string name;
	// The bytes of the text that give the value, quotes included.
	size_t offset;
	size_t length;
	bool secret;
};

// Every value the text gives, secret or not, in the order of the text. A
// command of two words or more that is no other form is read as a bare
// `NAME VALUE`, whether or not a setting of that name exists. Invalid UTF-8
// in a command gives none for it, as the console runs nothing of such a
// command.
KY_EXPORT std::vector<SettingValue> FindSettingValues(std::string_view text);

// The secret ones alone.
KY_EXPORT std::vector<SettingValue> FindSecretValues(std::string_view text);

// The text with every secret value replaced by `shown`.
KY_EXPORT std::string HideSecretValues(std::string_view text, std::string_view shown);

// Whether running the text as commands would give a secret setting a value
// (and so a setting that holds the text is shown as a secret is).
KY_EXPORT bool GivesASecretAValue(std::string_view text);

// The same for the server's own secrets (IsServerSecret): a setting that
// holds such a text is kept from scripts and the status documents as they
// are.
KY_EXPORT bool GivesAServerSecretAValue(std::string_view text);
}
