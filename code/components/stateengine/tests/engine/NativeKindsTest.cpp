// The kinds check: what each native the engine registers writes, against
// the kind the natives catalogue gives it. The reading natives write as their
// rows say; a forwarded native writes a handle when it creates and nothing
// otherwise, and its getter the description's return type. The catalogue is
// read as the two lists the build writes from it: the typed natives
// (typed_natives.tsv) and what the Lua runtimes' natives file reads
// (lua_natives.tsv).
//
// A list that reads nothing ("nothing", "void") agrees with any native;
// otherwise the result kinds must be the same, and a native with pointer
// results must be given as many cells, each as wide as what it writes
// there (a flag fits any cell; an integer does not fit a one-byte cell). A
// list or a row that drifts fails here, in both games' builds.

#include "StateTestSupport.h"

#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/natives/EntityReaders.h"
#include "stateengine/src/natives/RpcNatives.h"

#include "NativeHash.h"
#include "RpcConfiguration.h"
#include "ScriptEngine.h"

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using ky::entity_readers::ReaderRow;
using ky::entity_readers::Result;
using ArgumentType = RpcConfiguration::ArgumentType;

// A result kind and the kinds of the pointer cells, in the typed list's
// words ("integer", "boolean", "number", "vector3", "string", "object",
// "integer64", "nothing").
struct Kind
{
	std::string result;
	std::vector<std::string> cells;
};

struct Named
{
	std::string name;
	Kind kind;
};

// By native hash.
using Kinds = std::map<uint64_t, Named>;

std::string ReadFile(const char* path)
{
	std::ifstream file(path);
	EXPECT_TRUE(file) << path;
	std::stringstream text;
	text << file.rdbuf();
	return text.str();
}

std::vector<std::string> Split(const std::string& text, char separator)
{
	std::vector<std::string> parts;
	std::stringstream stream(text);
	for (std::string part; std::getline(stream, part, separator);)
	{
		parts.push_back(part);
	}
	return parts;
}

// name, identifier, result, slot kinds, the native an alias is bound to.
Kinds TypedList(const char* listing)
{
	Kinds kinds;
	for (const std::string& line : Split(ReadFile(listing), '\n'))
	{
		std::vector<std::string> fields = Split(line, '\t');
		if (fields.size() < 4 || (fields.size() > 4 && !fields[4].empty()))
		{
			continue;
		}
		Kind kind{ fields[2], {} };
		for (const std::string& slot : Split(fields[3], ','))
		{
			if (slot.ends_with("-out"))
			{
				kind.cells.push_back(slot.substr(0, slot.size() - 4));
			}
		}
		kinds[std::stoull(fields[1], nullptr, 16)] = Named{ fields[0], kind };
	}
	return kinds;
}

// registered name, identifier, the result kind the natives file reads, the
// kinds of its out cells.
Kinds LuaList(const char* listing)
{
	Kinds kinds;
	for (const std::string& line : Split(ReadFile(listing), '\n'))
	{
		std::vector<std::string> fields = Split(line, '\t');
		if (fields.size() < 3)
		{
			continue;
		}
		Kind kind{ fields[2], fields.size() > 3 ? Split(fields[3], ',') : std::vector<std::string>{} };
		kinds[std::stoull(fields[1], nullptr, 16)] = Named{ fields[0], kind };
	}
	return kinds;
}

std::string KindOf(Result result)
{
	switch (result)
	{
		case Result::Int:
		case Result::Handle:
			return "integer";
		case Result::Bool:
		case Result::Outs:
			return "boolean";
		case Result::Float:
			return "number";
		case Result::Vector:
			return "vector3";
		case Result::Text:
			return "string";
		case Result::Handles:
			return "object";
		case Result::Delete:
			return "nothing";
	}
	return "?";
}

std::string KindOf(ArgumentType type)
{
	switch (type)
	{
		case ArgumentType::Float:
			return "number";
		case ArgumentType::Bool:
			return "boolean";
		case ArgumentType::Vector3:
			return "vector3";
		case ArgumentType::CharPtr:
			return "string";
		default:
			return "integer";
	}
}

Kind KindOf(const ReaderRow& row)
{
	Kind kind{ KindOf(row.result), {} };
	if (row.result == Result::Outs)
	{
		std::string cell = row.source.field.type == ky::sync::FieldType::Bool  ? "boolean"
		                   : row.source.field.type == ky::sync::FieldType::F32 ? "number"
		                                                                         : "integer";
		kind.cells.assign(row.count, cell);
	}
	return kind;
}

// Each described native and getter the build registers. A getter that is
// also a reading native must write what the reader writes: it answers
// either way.
Kinds Written(std::vector<std::string>& problems)
{
	Kinds written;
	for (const ReaderRow& row : ky::entity_readers::ReaderRows())
	{
		written[ky::HashNativeName(row.name)] = Named{ row.name, KindOf(row) };
	}
	auto description = RpcConfiguration::Load(RPC_SHIPPED);
	if (!description)
	{
		problems.push_back("the shipped description cannot be read");
		return written;
	}
	for (const auto& native : description->GetNatives())
	{
		if (ky::game::kServed.serverSetters && ky::game::kServed.serverSetters->isSetter(native->name))
		{
			continue;
		}
		written[ky::HashNativeName(native->name)] = Named{ native->name, Kind{ native->creates ? "integer" : "nothing", {} } };
		if (!native->getter)
		{
			continue;
		}
		Kind answer{ KindOf(native->getter->returnType), {} };
		auto reader = written.find(ky::HashNativeName(native->getter->name));
		if (reader != written.end() && reader->second.kind.result != answer.result)
		{
			problems.push_back(native->getter->name + ": its reader writes " + reader->second.kind.result +
			                   ", the value " + native->name + " records is " + answer.result);
		}
		written.emplace(ky::HashNativeName(native->getter->name), Named{ native->getter->name, answer });
	}
	return written;
}

// "boolean integer-cell integer-cell".
std::string Text(const Kind& kind)
{
	std::string text = kind.result;
	for (const std::string& cell : kind.cells)
	{
		text += " " + cell + "-cell";
	}
	return text;
}

bool CellHolds(const std::string& listed, const std::string& written)
{
	return listed == written || (written == "boolean" && listed == "integer");
}

// Where a list gives a native of the written ones another kind.
std::vector<std::string> Mismatches(const Kinds& written, const Kinds& listed, const std::string& list)
{
	std::vector<std::string> found;
	for (const auto& [hash, native] : written)
	{
		auto entry = listed.find(hash);
		if (entry == listed.end())
		{
			continue;
		}
		const Kind& says = entry->second.kind;
		const Kind& writes = native.kind;
		bool agrees = says.result == "nothing" || says.result == writes.result;
		agrees = agrees && says.cells.size() == writes.cells.size();
		for (size_t i = 0; agrees && i < says.cells.size(); ++i)
		{
			agrees = CellHolds(says.cells[i], writes.cells[i]);
		}
		if (!agrees)
		{
			found.push_back(list + " gives " + entry->second.name + " " + Text(says) + "; " + native.name + " writes " +
			                Text(writes));
		}
	}
	return found;
}

class NativeKinds : public state_test::EngineCase
{
};

TEST_F(NativeKinds, EveryListAgreesWithWhatTheEngineWrites)
{
	ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_SHIPPED));
	std::vector<std::string> problems;
	Kinds written = Written(problems);
	for (const auto& [hash, native] : written)
	{
		EXPECT_TRUE(ky::ScriptEngine::GetNativeHandler(hash).has_value()) << native.name << " is not registered";
	}
	for (const auto& found : Mismatches(written, TypedList(TYPED_NATIVES_LISTING), "the typed list"))
	{
		problems.push_back(found);
	}
	for (const auto& found : Mismatches(written, LuaList(LUA_NATIVES_LISTING), "the Lua natives file"))
	{
		problems.push_back(found);
	}
	std::string all;
	for (const std::string& problem : problems)
	{
		all += problem + "\n";
	}
	EXPECT_EQ(all, "");
}

// The drifts the lists once had, each caught.
TEST(NativeKindsCheck, FindsAListThatReadsAnotherKind)
{
	const Kinds written = {
		{ 1, { "GET_HELI_BODY_HEALTH", Kind{ "number", {} } } },
		{ 2, { "GET_ENTITY_SCRIPT", Kind{ "integer", {} } } },
		{ 3, { "GET_VEHICLE_LIGHTS_STATE", Kind{ "nothing", { "integer", "integer" } } } },
		{ 4, { "SET_STATE_BAG_VALUE", Kind{ "boolean", {} } } },
		{ 5, { "GET_VEHICLE_COLOURS", Kind{ "boolean", { "integer", "integer" } } } },
	};
	const Kinds listed = {
		{ 1, { "GetHeliBodyHealth", Kind{ "integer", {} } } },
		{ 2, { "GetEntityScript", Kind{ "string", {} } } },
		{ 3, { "GetVehicleLightsState", Kind{ "boolean", { "boolean", "boolean" } } } },
		{ 4, { "SetStateBagValue", Kind{ "nothing", {} } } },
		{ 5, { "GetVehicleColours", Kind{ "nothing", { "integer" } } } },
	};
	EXPECT_EQ(Mismatches(written, listed, "a list"),
	          (std::vector<std::string>{
	              "a list gives GetHeliBodyHealth integer; GET_HELI_BODY_HEALTH writes number",
	              "a list gives GetEntityScript string; GET_ENTITY_SCRIPT writes integer",
	              "a list gives GetVehicleLightsState boolean boolean-cell boolean-cell; GET_VEHICLE_LIGHTS_STATE writes "
	              "nothing integer-cell integer-cell",
	              "a list gives GetVehicleColours nothing integer-cell; GET_VEHICLE_COLOURS writes boolean integer-cell "
	              "integer-cell",
	          }));
}
}
