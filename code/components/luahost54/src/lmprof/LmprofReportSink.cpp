// The three forms of a report. Each sink keeps a stack of the open objects
// and arrays; the table sink's levels are Lua stack slots, the text sinks'
// levels know whether a separator is due.

#include "LmprofReportSink.h"

#include "lauxlib.h"

#include <cinttypes>
#include <cstdio>

namespace ky::lmprof
{
namespace
{
// Writes one stream of report calls as a Lua table, a Lua chunk or JSON. A writer opens one
// outermost object, adds entries or nested levels, and closes each level with End; the sinks keep
// the open levels in m_levels. TableSink builds values on the Lua stack and stores them in the
// table below, while the text sinks append to a string owned by the caller. LuaChunkSink ends its
// entries with a comma, whereas JsonSink puts a separator before an entry when one is due. The
// Make functions at the end hide the classes behind ReportSink.
class TableSink final : public ReportSink
{
public:
	explicit TableSink(lua_State* L) : m_L(L) {}

	void BeginObject(const char* key) override { Open(key, false); }
	void BeginArray(const char* key) override { Open(key, true); }

	void End() override
	{
		// Copied before the pop because the key is needed afterwards. The closed table is then on
		// top of the Lua stack, ready to be stored in the level that encloses it.
		Level level = m_levels.back();
		m_levels.pop_back();
		if (m_levels.empty())
		{
			// The outermost table has no parent and stays on the stack as the result.
			return;
		}
		Store(level.key);
	}

	void Integer(const char* key, int64_t value) override
	{
		lua_pushinteger(m_L, static_cast<lua_Integer>(value));
		Store(key);
	}
	// Lua integers are signed, so a value above the int64 maximum appears negative.
	void Unsigned(const char* key, uint64_t value) override { Integer(key, static_cast<int64_t>(value)); }
	void Boolean(const char* key, bool value) override
	{
		lua_pushboolean(m_L, value);
		Store(key);
	}
	void Flag(const char* key, bool value) override { Boolean(key, value); }
	void Text(const char* key, const std::string& value) override
	{
		lua_pushlstring(m_L, value.data(), value.size());
		Store(key);
	}
	void Float(const char* key, double value) override
	{
		lua_pushnumber(m_L, static_cast<lua_Number>(value));
		Store(key);
	}
	// A nil field in a table is the same as an absent one, so nothing is stored and no array index
	// is used up.
	void Null(const char*) override {}
	void IntegerList(const char* key, const std::vector<uint64_t>& values) override
	{
		lua_createtable(m_L, static_cast<int>(values.size()), 0);
		for (size_t i = 0; i < values.size(); ++i)
		{
			lua_pushinteger(m_L, static_cast<lua_Integer>(values[i]));
			lua_rawseti(m_L, -2, static_cast<lua_Integer>(i + 1));
		}
		Store(key);
	}
	bool IsText() const override { return false; }

private:
	struct Level
	{
		// Only the pointer is kept until End, so the key's characters must live that long; string
		// literals do.
		const char* key;
		lua_Integer nextIndex;
	};

	void Open(const char* key, bool)
	{
		// The outermost object is the report table already on the stack.
		if (!m_levels.empty())
		{
			// An open level occupies a stack slot until its End, so room is requested at each
			// nesting step.
			luaL_checkstack(m_L, 4, "lmprof report");
			lua_newtable(m_L);
		}
		m_levels.push_back({ key, 1 });
	}

	// Moves the value at the top into the enclosing table.
	void Store(const char* key)
	{
		Level& parent = m_levels.back();
		if (key)
		{
			lua_setfield(m_L, -2, key);
		}
		else
		{
			// Entries without a key are numbered from 1 in the order they arrive, which makes the
			// records a Lua sequence.
			lua_rawseti(m_L, -2, parent.nextIndex++);
		}
	}

	lua_State* m_L;
	std::vector<Level> m_levels;
};

// The text sinks' shared bookkeeping: whether the open level has an entry.
class TextSink : public ReportSink
{
public:
	explicit TextSink(std::string& out) : m_out(out) {}
	bool IsText() const override { return true; }
	// Floats are dropped in both text forms.
	void Float(const char*, double) override {}

protected:
	// LuaChunkSink uses only the number of levels, for its indentation; JsonSink reads both
	// fields.
	struct Level
	{
		bool array;
		bool hasEntry;
	};

	std::string& m_out;
	std::vector<Level> m_levels;
};

// Lua accepts a comma after the last field of a table, so this sink needs no record of whether an
// entry came before.
class LuaChunkSink final : public TextSink
{
public:
	using TextSink::TextSink;

	void BeginObject(const char* key) override { Open(key); }
	void BeginArray(const char* key) override { Open(key); }
	void End() override
	{
		// Popped before indenting, so the closing brace lines up with the line that opened the
		// level.
		m_levels.pop_back();
		if (m_levels.empty())
		{
			m_out += "}\n";
			return;
		}
		Indent(m_levels.size());
		m_out += "},\n";
	}
	void Integer(const char* key, int64_t value) override { Line(key, std::to_string(value)); }
	// Written as signed because Lua would read a larger decimal literal as a float. The highest
	// 64-bit value comes out as -1, the same as in the table form.
	void Unsigned(const char* key, uint64_t value) override { Line(key, std::to_string(static_cast<int64_t>(value))); }
	void Boolean(const char* key, bool value) override { Line(key, value ? "true" : "false"); }
	void Flag(const char* key, bool value) override { Line(key, value ? "1" : "0"); }
	void Text(const char* key, const std::string& value) override { Line(key, "\"" + EscapeLua(value) + "\""); }
	void Null(const char* key) override { Line(key, "nil"); }
	void IntegerList(const char* key, const std::vector<uint64_t>& values) override
	{
		std::string list = "{";
		for (size_t i = 0; i < values.size(); ++i)
		{
			list += (i ? ", " : "") + std::to_string(static_cast<int64_t>(values[i]));
		}
		Line(key, list + "}");
	}

private:
	void Indent(size_t depth) { m_out.append(depth, '\t'); }

	void Open(const char* key)
	{
		if (m_levels.empty())
		{
			m_out += "return {\n";
		}
		else
		{
			Indent(m_levels.size());
			// Keys are written bare, so they must be valid Lua names.
			m_out += key ? std::string(key) + " = {\n" : std::string("{\n");
		}
		m_levels.push_back({ false, false });
	}

	void Line(const char* key, const std::string& value)
	{
		Indent(m_levels.size());
		if (key)
		{
			m_out += key;
			m_out += " = ";
		}
		m_out += value;
		m_out += ",\n";
	}
};

class JsonSink final : public TextSink
{
public:
	using TextSink::TextSink;

	void BeginObject(const char* key) override
	{
		Key(key);
		m_out += "{";
		m_levels.push_back({ false, false });
	}
	void BeginArray(const char* key) override
	{
		Key(key);
		m_out += "[\n";
		m_levels.push_back({ true, false });
	}
	void End() override
	{
		// Read before the pop, since the kind of level decides which bracket closes it.
		bool array = m_levels.back().array;
		m_levels.pop_back();
		m_out += array ? "\n]" : "}";
		if (m_levels.empty())
		{
			m_out += "\n";
		}
	}
	void Integer(const char* key, int64_t value) override
	{
		Key(key);
		m_out += std::to_string(value);
	}
	// Writes the full unsigned range, unlike the two Lua forms, which go through int64.
	void Unsigned(const char* key, uint64_t value) override
	{
		Key(key);
		m_out += std::to_string(value);
	}
	void Boolean(const char* key, bool value) override
	{
		Key(key);
		m_out += value ? "true" : "false";
	}
	void Flag(const char* key, bool value) override { Boolean(key, value); }
	void Text(const char* key, const std::string& value) override
	{
		Key(key);
		m_out += "\"" + EscapeJson(value) + "\"";
	}
	void Null(const char* key) override
	{
		Key(key);
		m_out += "null";
	}
	void IntegerList(const char* key, const std::vector<uint64_t>& values) override
	{
		Key(key);
		m_out += "[";
		for (size_t i = 0; i < values.size(); ++i)
		{
			m_out += (i ? ", " : "") + std::to_string(values[i]);
		}
		m_out += "]";
	}

private:
	// The separator due before an entry, then its key.
	void Key(const char* key)
	{
		// The outermost value has neither a separator nor a key.
		if (m_levels.empty())
		{
			return;
		}
		Level& level = m_levels.back();
		// Only the second and later entries get a separator, so no comma trails before a closing
		// bracket: two fields give {"a":1, "b":2}.
		if (level.hasEntry)
		{
			m_out += level.array ? ", \n" : ", ";
		}
		level.hasEntry = true;
		// Array elements have no names in JSON, so a key passed for one is ignored.
		if (key && !level.array)
		{
			m_out += "\"" + EscapeJson(key) + "\":";
		}
	}
};
}

std::unique_ptr<ReportSink> MakeTableSink(lua_State* L)
{
	return std::make_unique<TableSink>(L);
}

// The sink keeps a reference to `out`, which must outlive it. Text is appended, so earlier content
// stays in front.
std::unique_ptr<ReportSink> MakeLuaChunkSink(std::string& out)
{
	return std::make_unique<LuaChunkSink>(out);
}

std::unique_ptr<ReportSink> MakeJsonSink(std::string& out)
{
	return std::make_unique<JsonSink>(out);
}

namespace
{
// Quotes and backslashes get a backslash; control characters the form's
// numeric escape.
std::string Escape(const std::string& text, bool lua)
{
	std::string out;
	out.reserve(text.size());
	// Unsigned, so bytes of 0x80 and above are not taken for control characters and UTF-8 text
	// passes through unchanged.
	for (unsigned char c : text)
	{
		if (c == '"' || c == '\\')
		{
			out += '\\';
			out += static_cast<char>(c);
		}
		else if (c < 0x20 || (lua && c == 0x7f))
		{
			// Lua's escape has three digits, so a digit after it cannot join it.
			char escaped[8];
			std::snprintf(escaped, sizeof escaped, lua ? "\\%03u" : "\\u%04x", c);
			out += escaped;
		}
		else
		{
			out += static_cast<char>(c);
		}
	}
	return out;
}
}

std::string EscapeJson(const std::string& text)
{
	return Escape(text, false);
}

std::string EscapeLua(const std::string& text)
{
	return Escape(text, true);
}
}
