#pragma once

// A console command held by whoever declares it: registering on
// construction, unregistering on destruction. The handler is written with
// typed parameters; the adapter below counts and converts the arguments.

#include "console/ConsoleArgumentType.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsoleContext.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace console::internal
{
template<typename T>
struct HandlerTraits : HandlerTraits<decltype(&std::decay_t<T>::operator())>
{
};

template<typename R, typename... Args>
struct HandlerTraits<R (*)(Args...)>
{
	using Arguments = std::tuple<std::decay_t<Args>...>;
};

template<typename R, typename... Args>
struct HandlerTraits<R(Args...)> : HandlerTraits<R (*)(Args...)>
{
};

template<typename C, typename R, typename... Args>
struct HandlerTraits<R (C::*)(Args...)> : HandlerTraits<R (*)(Args...)>
{
};

template<typename C, typename R, typename... Args>
struct HandlerTraits<R (C::*)(Args...) const> : HandlerTraits<R (*)(Args...)>
{
};

template<typename T>
bool ConvertArgument(ConsoleExecutionContext& context, size_t index, T& out)
{
	const std::string& text = context.arguments.Get(static_cast<int>(index));
	if (!ConsoleArgumentType<T>::Parse(text, &out))
	{
		context.errorBuffer << "Could not convert argument " << index << " (" << text << ") to "
		                    << ConsoleTypeName<T>() << "\n";
		return false;
	}
	return true;
}

// Whether the command was given `arity` arguments; the refusal goes to the
// error buffer when not.
inline bool CheckArgumentCount(ConsoleExecutionContext& context, size_t arity)
{
	if (context.arguments.Count() != arity)
	{
		context.errorBuffer << "Argument count mismatch (passed " << context.arguments.Count() << ", wanted "
		                    << arity << ")\n";
		return false;
	}
	return true;
}

template<typename Tuple, typename Handler, size_t... I>
bool CallTyped(Handler& handler, ConsoleExecutionContext& context, std::index_sequence<I...>)
{
	if (!CheckArgumentCount(context, sizeof...(I)))
	{
		return false;
	}

	Tuple values;
	// The fold stops at the first failed conversion: later arguments are not
	// examined.
	if (!(ConvertArgument(context, I, std::get<I>(values)) && ...))
	{
		return false;
	}
	std::apply([&handler](const auto&... converted) { handler(converted...); }, values);
	return true;
}

template<typename Handler>
std::pair<ConsoleCommandFunction, uint64_t> MakeUntypedHandler(Handler&& handler)
{
	using Arguments = typename HandlerTraits<std::remove_reference_t<Handler>>::Arguments;
	constexpr size_t arity = std::tuple_size_v<Arguments>;
	return {[handler = std::forward<Handler>(handler)](ConsoleExecutionContext& context) mutable {
		        return CallTyped<Arguments>(handler, context, std::make_index_sequence<arity>{});
	        },
	        arity};
}
}

namespace console
{
// The arity of a command that takes its arguments as they come (a reason
// made of the rest of the line, a script's command).
inline constexpr uint64_t kAnyArgumentCount = static_cast<uint64_t>(-1);
}

class ConsoleCommand
{
public:
	// An untyped handler that counts and reads its arguments itself; arity is
	// what the command enumeration reports (kAnyArgumentCount: any number).
	ConsoleCommand(ConsoleCommandManager* manager, const std::string& name, uint64_t arity,
	               ConsoleCommandFunction function)
		: m_manager(manager)
	{
		m_token = m_manager->Register(name, function, arity);
	}

	ConsoleCommand(console::Context* context, const std::string& name, uint64_t arity, ConsoleCommandFunction function)
		: ConsoleCommand(context->GetCommandManager(), name, arity, std::move(function))
	{
	}

	template<typename Handler>
	ConsoleCommand(ConsoleCommandManager* manager, const std::string& name, Handler&& handler) : m_manager(manager)
	{
		auto [function, arity] = console::internal::MakeUntypedHandler(std::forward<Handler>(handler));
		m_token = m_manager->Register(name, function, arity);
	}

	template<typename Handler>
	ConsoleCommand(console::Context* context, const std::string& name, Handler&& handler)
		: ConsoleCommand(context->GetCommandManager(), name, std::forward<Handler>(handler))
	{
	}

	template<typename Handler>
	ConsoleCommand(const fwRefContainer<console::Context>& context, const std::string& name, Handler&& handler)
		: ConsoleCommand(context.GetRef(), name, std::forward<Handler>(handler))
	{
	}

	ConsoleCommand(const ConsoleCommand&) = delete;
	ConsoleCommand& operator=(const ConsoleCommand&) = delete;

	~ConsoleCommand()
	{
		if (m_token != -1)
		{
			m_manager->Unregister(m_token);
			m_token = -1;
		}
	}

private:
	int m_token = -1;
	ConsoleCommandManager* m_manager;
};
