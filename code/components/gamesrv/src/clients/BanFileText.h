#pragma once

// The text of a whole ban file as the list writes it, entry by entry (a
// list of 100,000 bans never stands as one JSON document in memory), the
// same to the byte as nlohmann's dump(2) of
//
//     {"bans": [...], "nextId": N}
//
// which is what every earlier server wrote and reads.

#include "clients/Ban.h"

#include "KyExport.h"

#include <cstdint>
#include <map>
#include <string>

namespace ky
{
KY_EXPORT std::string BanFileText(const std::map<uint64_t, Ban>& bans, uint64_t nextId);
}
