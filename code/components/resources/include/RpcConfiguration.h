#pragma once

// The description of the natives the server runs on an owning client: for
// each, how it is addressed, its argument types, whether it makes something
// the script gets a handle of, and its getter. Read from a JSON array of
// native objects; the reader knows nothing of how the natives are then
// registered or forwarded.

#include "KyExport.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class KY_EXPORT RpcConfiguration
{
public:
	enum class RpcType
	{
		Ctx = 0,
		Entity = 1,
		Object = 2,
	};

	enum class ArgumentType
	{
		Entity = 0,
		Float = 1,
		Int = 2,
		Bool = 3,
		CharPtr = 4,
		Player = 5,
		Hash = 6,
		ObjRef = 7,
		ObjDel = 8,
		Vector3 = 9,
	};

	struct Argument
	{
		ArgumentType type = ArgumentType::Int;
		bool translate = false;
	};

	// The part a native plays in the calls that name a blip: a text
	// command's beginning, one of its texts, or the end that names the
	// blip ("textCommand": "begin", "component", "end").
	enum class TextCommand
	{
		None,
		Begin,
		Component,
		End,
	};

	struct Getter
	{
		std::string name;
		ArgumentType returnType = ArgumentType::Int;
		int32_t returnArgStart = 0;
	};

	struct Native
	{
		std::string name;
		uint64_t hash = 0;
		RpcType type = RpcType::Ctx;
		int32_t ctxIdx = 0;
		ArgumentType ctxType = ArgumentType::Int;
		std::vector<Argument> args;
		std::optional<Getter> getter;
		// "creates": the native makes an entity or object and answers its
		// handle. Without the key, a native whose name begins with "CREATE_"
		// creates.
		bool creates = false;
		TextCommand textCommand = TextCommand::None;
	};

	RpcConfiguration() = default;
	RpcConfiguration(const RpcConfiguration&) = default;
	RpcConfiguration& operator=(const RpcConfiguration&) = default;
	virtual ~RpcConfiguration() = default;

	// Empty when the file cannot be opened or is not valid JSON. A native
	// with a required key missing or of the wrong JSON type, or with a type
	// or text-command text outside the tables, is left out with an error
	// naming it and the key.
	static std::shared_ptr<RpcConfiguration> Load(std::string_view path);

	// Every argument type name a description may give, in the reader's
	// table order.
	static std::vector<std::string_view> ArgumentTypeNames();

	const std::vector<std::shared_ptr<Native>>& GetNatives() const { return m_natives; }

private:
	std::vector<std::shared_ptr<Native>> m_natives;
};
