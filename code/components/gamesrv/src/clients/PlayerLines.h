#pragma once

// The console's line for each player who joins and each who leaves, on the
// channel "players", for the operator and for tools that read the console
// or its log file (the formats are in the README, "Players"):
//
//     Player ann (id 1) joined from 127.0.0.1:50412.
//     Player ann (id 1) left: Kicked by the server's operator.
//
// A reason of several lines is printed on one, its lines joined by " / ".

#include "clients/Client.h"

#include "KyExport.h"

#include <string>

namespace ky
{
void PrintJoinLine(Client& client);
void PrintDropLine(Client& client, const std::string& reason);

// The text on one line: line breaks become " / ", trailing ones go.
KY_EXPORT std::string OneLine(const std::string& text);
}
