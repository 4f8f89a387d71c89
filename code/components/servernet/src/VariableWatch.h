#pragma once

// Hands a console variable's value to a setter now and after every change.
// For values that other threads read through a setter of their own (an
// atomic store), where binding the variable to a plain cell would race.
//
// The context's change event keeps its handlers for its whole life, so the
// handler holds the setter weakly: once the watch is destroyed, changes reach
// nothing. The setter runs on the thread that changes the variable.

#include "console/ConVar.h"
#include "console/ConsoleVariableManager.h"

#include <functional>
#include <memory>
#include <string>

namespace ky
{
class VariableWatch
{
public:
	template<typename T>
	VariableWatch(ConsoleVariableManager* variables, const ConVar<T>& variable, std::function<void(const T&)> setter)
	{
		std::weak_ptr<internal::ConsoleVariableEntry<T>> entry = variable.GetHelper();
		auto apply = [entry, setter = std::move(setter)] {
			if (auto current = entry.lock())
			{
				setter(current->GetValue());
			}
		};
		apply();

		m_apply = std::make_shared<std::function<void()>>(std::move(apply));
		std::weak_ptr<std::function<void()>> weakApply = m_apply;
		std::string name = variable.GetHelper()->GetName();
		variables->OnConVarModified.Connect([weakApply, name](const std::string& changed) {
			if (changed == name)
			{
				if (auto apply = weakApply.lock())
				{
					(*apply)();
				}
			}
			return true;
		});
	}

	VariableWatch(const VariableWatch&) = delete;
	VariableWatch& operator=(const VariableWatch&) = delete;

private:
	std::shared_ptr<std::function<void()>> m_apply;
};
}
