#include "RpcConfiguration.h"

#include "ByteOrderMark.h"
#include "VFSManager.h"
#include "VFSStream.h"
#include "console/Console.h"

#include <rapidjson/document.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace
{
constexpr const char* kChannel = "resources";

template<typename T>
struct TypeText
{
	std::string_view text;
	T value;
};

using RpcType = RpcConfiguration::RpcType;
using ArgumentType = RpcConfiguration::ArgumentType;

constexpr TypeText<RpcType> kRpcTypes[] = {
    {"ctx", RpcType::Ctx},
    {"entity", RpcType::Entity},
    {"object", RpcType::Object},
};

using TextCommand = RpcConfiguration::TextCommand;

constexpr TypeText<TextCommand> kTextCommands[] = {
    {"begin", TextCommand::Begin},
    {"component", TextCommand::Component},
    {"end", TextCommand::End},
};

constexpr TypeText<ArgumentType> kArgumentTypes[] = {
    {"Entity", ArgumentType::Entity}, {"float", ArgumentType::Float},     {"int", ArgumentType::Int},
    {"Any", ArgumentType::Int},       {"BOOL", ArgumentType::Bool},       {"charPtr", ArgumentType::CharPtr},
    {"Player", ArgumentType::Player}, {"Hash", ArgumentType::Hash},       {"ObjRef", ArgumentType::ObjRef},
    {"ObjDel", ArgumentType::ObjDel}, {"Vector3", ArgumentType::Vector3},
};

enum class JsonKind
{
	String,
	Object,
	Array,
	Int,
};

constexpr const char* KindName(JsonKind kind)
{
	switch (kind)
	{
		case JsonKind::String:
			return "a string";
		case JsonKind::Object:
			return "an object";
		case JsonKind::Array:
			return "an array";
		case JsonKind::Int:
			return "a 32-bit integer";
	}
	return "";
}

bool IsKind(const rapidjson::Value& value, JsonKind kind)
{
	switch (kind)
	{
		case JsonKind::String:
			return value.IsString();
		case JsonKind::Object:
			return value.IsObject();
		case JsonKind::Array:
			return value.IsArray();
		case JsonKind::Int:
			return value.IsInt();
	}
	return false;
}

// A required key that is missing or of the wrong JSON type ends the reading
// of its native: the error names both, and the native is left out.
struct MissingKey
{
	std::string path;
	JsonKind kind;
};

// So does a text outside its table: a deployment's description with a typo
// loses that native, not the server.
struct UnknownText
{
	std::string path;
	std::string text;
};

template<typename T, size_t N>
T FromText(const TypeText<T> (&table)[N], const std::string& text, const std::string& path)
{
	for (const auto& entry : table)
	{
		if (entry.text == text)
		{
			return entry.value;
		}
	}
	throw UnknownText{path, text};
}

const rapidjson::Value& Require(const rapidjson::Value& object, const char* key, JsonKind kind, std::string path = {})
{
	auto member = object.FindMember(key);
	if (member == object.MemberEnd() || !IsKind(member->value, kind))
	{
		throw MissingKey{path.empty() ? key : path + "." + key, kind};
	}
	return member->value;
}

// Strings count up to their first zero character.
std::string Text(const rapidjson::Value& value)
{
	return std::string(value.GetString());
}

uint64_t ParseHash(const std::string& text)
{
	if (text.size() < 2)
	{
		return 0;
	}
	return std::strtoull(text.c_str() + 2, nullptr, 16);
}

ArgumentType ArgumentTypeOf(const rapidjson::Value& object, const char* key, const std::string& path)
{
	return FromText(kArgumentTypes, Text(Require(object, key, JsonKind::String, path)),
	                path.empty() ? std::string(key) : path + "." + key);
}

std::shared_ptr<RpcConfiguration::Native> ReadNative(const rapidjson::Value& object)
{
	auto native = std::make_shared<RpcConfiguration::Native>();
	native->name = Text(Require(object, "name", JsonKind::String));
	native->hash = ParseHash(Text(Require(object, "hash", JsonKind::String)));
	native->type = FromText(kRpcTypes, Text(Require(object, "type", JsonKind::String)), "type");
	if (native->type == RpcType::Ctx)
	{
		const auto& ctx = Require(object, "ctx", JsonKind::Object);
		native->ctxType = ArgumentTypeOf(ctx, "type", "ctx");
		native->ctxIdx = Require(ctx, "idx", JsonKind::Int, "ctx").GetInt();
	}
	const auto& args = Require(object, "args", JsonKind::Array);
	for (rapidjson::SizeType i = 0; i < args.Size(); ++i)
	{
		std::string path = "args[" + std::to_string(i) + "]";
		if (!args[i].IsObject())
		{
			throw MissingKey{path, JsonKind::Object};
		}
		RpcConfiguration::Argument argument;
		argument.type = ArgumentTypeOf(args[i], "type", path);
		auto translate = args[i].FindMember("translate");
		argument.translate = translate != args[i].MemberEnd() && translate->value.IsTrue();
		native->args.push_back(argument);
	}
	auto getter = object.FindMember("getter");
	if (getter != object.MemberEnd() && getter->value.IsObject())
	{
		RpcConfiguration::Getter read;
		read.name = Text(Require(getter->value, "name", JsonKind::String, "getter"));
		read.returnType = ArgumentTypeOf(getter->value, "returnType", "getter");
		read.returnArgStart = Require(getter->value, "returnArgStart", JsonKind::Int, "getter").GetInt();
		native->getter = std::move(read);
	}
	auto creates = object.FindMember("creates");
	native->creates = creates != object.MemberEnd() && creates->value.IsBool() ? creates->value.GetBool()
	                                                                          : native->name.starts_with("CREATE_");
	if (object.HasMember("textCommand"))
	{
		native->textCommand =
		    FromText(kTextCommands, Text(Require(object, "textCommand", JsonKind::String)), "textCommand");
	}
	return native;
}

std::string NativeLabel(const rapidjson::Value& object, rapidjson::SizeType index)
{
	auto name = object.FindMember("name");
	if (name != object.MemberEnd() && name->value.IsString())
	{
		return Text(name->value);
	}
	return "#" + std::to_string(index);
}
}

std::vector<std::string_view> RpcConfiguration::ArgumentTypeNames()
{
	std::vector<std::string_view> names;
	for (const auto& row : kArgumentTypes)
	{
		names.push_back(row.text);
	}
	return names;
}

std::shared_ptr<RpcConfiguration> RpcConfiguration::Load(std::string_view path)
{
	auto stream = vfs::OpenRead(std::string(path));
	if (!stream.GetRef())
	{
		return nullptr;
	}
	std::vector<uint8_t> bytes = stream->ReadToEnd();
	std::string_view text = ky::WithoutByteOrderMark({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
	rapidjson::Document document;
	document.Parse(text.data(), text.size());
	if (document.HasParseError())
	{
		return nullptr;
	}
	auto configuration = std::make_shared<RpcConfiguration>();
	if (!document.IsArray())
	{
		return configuration;
	}
	for (rapidjson::SizeType i = 0; i < document.Size(); ++i)
	{
		const auto& element = document[i];
		if (!element.IsObject())
		{
			continue;
		}
		try
		{
			configuration->m_natives.push_back(ReadNative(element));
		}
		catch (const MissingKey& missing)
		{
			console::PrintError(kChannel, "RPC native %s skipped: \"%s\" is missing or not %s.\n",
			                    NativeLabel(element, i), missing.path, KindName(missing.kind));
		}
		catch (const UnknownText& unknown)
		{
			console::PrintError(kChannel, "RPC native %s skipped: \"%s\" is \"%s\", which this server does not know.\n",
			                    NativeLabel(element, i), unknown.path, unknown.text);
		}
	}
	return configuration;
}
