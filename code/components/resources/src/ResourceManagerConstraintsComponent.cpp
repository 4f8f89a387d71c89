// The constraint table and its matcher. A constraint is "/name" or
// "/name:detail"; the name is looked up exactly, the detail compared by the
// kind of value registered under it.

#include "ResourceManagerConstraintsComponent.h"

#include "InitFunction.h"
#include "ResourceManager.h"

#include <fmt/printf.h>

#include <cstdlib>
#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

namespace ky
{
ResourceManagerConstraintsComponent::ResourceManagerConstraintsComponent() = default;
ResourceManagerConstraintsComponent::~ResourceManagerConstraintsComponent() = default;

namespace
{
// An empty detail can only mean that the text had no colon, because SplitConstraint rejects a
// colon with nothing after it.
struct ConstraintParts
{
	std::string name;
	std::string detail;
};

bool IsConstraintChar(char ch)
{
	// Explicit ranges keep the test independent of the C locale.
	return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '/' || ch == '_' ||
	       ch == '-';
}

// "/name" or "/name:detail", both runs of letters (either case), digits,
// '/', '_' and '-'. Matched by hand rather than by a backtracking regex, so
// a long manifest value cannot exhaust the stack.
std::optional<ConstraintParts> SplitConstraint(std::string_view text)
{
	// The text must be non-empty and start with '/', as MatchConstraint checks before calling. In
	// "/abc:12" the colon is at 4, so the name is the 3 characters from 1, "abc", and the detail
	// is "12".
	size_t colon = text.find(':');
	std::string_view name = text.substr(1, colon == std::string_view::npos ? std::string_view::npos : colon - 1);
	std::string_view detail = colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);

	auto valid = [](std::string_view run) {
		return !run.empty() && std::all_of(run.begin(), run.end(), IsConstraintChar);
	};
	// A second colon ends up in the detail and fails there, as ':' is not an allowed character.
	if (!valid(name) || (colon != std::string_view::npos && !valid(detail)))
	{
		return std::nullopt;
	}
	return ConstraintParts{std::string(name), std::string(detail)};
}

// The C library's decimal reading (optional sign, leading digits, 0 without
// any), saturated instead of overflowing.
int32_t LeadingInteger(const std::string& text)
{
	// "12ab" reads as 12, "ab" as 0, and "5000000000" is clamped to 2147483647.
	long long value = std::strtoll(text.c_str(), nullptr, 10);
	return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

using ConstraintValue = std::variant<int32_t, bool, std::string, ResourceManagerConstraintsComponent::ConstraintCheck>;

// Holds one value per name; its type decides how MatchConstraint compares the detail.
class ResourceManagerConstraintsComponentImpl final : public ResourceManagerConstraintsComponent
{
public:
	void SetEnforce(bool enforce) override { m_enforce = enforce; }

	void SetConstraintCallback(const std::string& name, const ConstraintCheck& check) override
	{
		// Setting a name again replaces both its value and its kind, here as in the other setters.
		m_constraints[name] = check;
	}

	void SetConstraintInt(const std::string& name, int32_t value) override { m_constraints[name] = value; }
	void SetConstraintString(const std::string& name, const std::string& value) override { m_constraints[name] = value; }
	void SetConstraintBool(const std::string& name, bool value) override { m_constraints[name] = value; }

	ConstraintMatchResult MatchConstraint(std::string_view text, std::string* error) override
	{
		// Text without a leading '/' is left to the caller, which takes it as the name of a
		// resource to start.
		if (text.empty() || text[0] != '/')
		{
			return ConstraintMatchResult::NotAConstraint;
		}

		std::optional<std::string> failure = Evaluate(std::string(text));
		if (!failure)
		{
			return ConstraintMatchResult::Satisfied;
		}
		// Written whenever the constraint does not hold, even if the result is Satisfied because
		// enforcement is off. Callers must decide by the result, not by the text.
		if (error)
		{
			*error = *failure;
		}
		return m_enforce ? ConstraintMatchResult::Failed : ConstraintMatchResult::Satisfied;
	}

private:
	// The failure text, or nothing when the constraint holds.
	std::optional<std::string> Evaluate(const std::string& text)
	{
		std::optional<ConstraintParts> parts = SplitConstraint(text);
		if (!parts)
		{
			// A malformed constraint is a failure, not NotAConstraint, so it is never mistaken for
			// a resource name.
			return "constraint syntax error";
		}

		const std::string& name = parts->name;
		auto entry = m_constraints.find(name);
		if (entry == m_constraints.end())
		{
			// An unregistered name fails as well, so a manifest cannot pass by asking for
			// something this manager does not know.
			return fmt::sprintf("constraint '%s' is unknown", name);
		}

		const std::string& detail = parts->detail;
		// Stands as the explanation when a callback refuses without writing its own.
		std::string reason = "no details specified";

		// Without a detail, a bool must be true and a callback is asked with an empty detail.
		// Integers and strings pass just by being registered.
		if (detail.empty())
		{
			if (const bool* value = std::get_if<bool>(&entry->second))
			{
				return *value ? std::nullopt : std::optional(fmt::sprintf("%s isn't enabled", name));
			}
			if (const auto* check = std::get_if<ConstraintCheck>(&entry->second))
			{
				if ((*check)(detail, &reason))
				{
					return std::nullopt;
				}
				return fmt::sprintf("%s: ^1%s^7", name, reason);
			}
			return std::nullopt;
		}

		return std::visit(
		    [&](const auto& value) -> std::optional<std::string> {
			    using T = std::decay_t<decltype(value)>;
			    // The registered integer is a level and the detail a minimum: with 5 registered,
			    // "/name:4" and "/name:5" hold and "/name:6" fails.
			    if constexpr (std::is_same_v<T, int32_t>)
			    {
				    // A detail without leading digits counts as 0, which any non-negative value
				    // satisfies.
				    int32_t required = LeadingInteger(detail);
				    if (value < required)
				    {
					    return fmt::sprintf("%s needs to be %d or higher", name, required);
				    }
				    return std::nullopt;
			    }
			    else if constexpr (std::is_same_v<T, bool>)
			    {
				    // The two mismatches come first, so the last test is left with either a match
				    // or a word that is no boolean. The comparison is case-sensitive: "True" is
				    // rejected.
				    if (value && detail == "false")
				    {
					    return fmt::sprintf("%s needs to be disabled", name);
				    }
				    if (!value && detail == "true")
				    {
					    return fmt::sprintf("%s needs to be enabled", name);
				    }
				    if (detail != "true" && detail != "false")
				    {
					    return fmt::sprintf("%s isn't a boolean", detail);
				    }
				    return std::nullopt;
			    }
			    else if constexpr (std::is_same_v<T, std::string>)
			    {
				    // Strings must match exactly, case included.
				    if (detail != value)
				    {
					    return fmt::sprintf("%s needs to be %s", name, detail);
				    }
				    return std::nullopt;
			    }
			    else
			    {
				    // The remaining alternative is the callback, which judges the detail itself
				    // and may replace the reason.
				    if (value(detail, &reason))
				    {
					    return std::nullopt;
				    }
				    return fmt::sprintf("%s(%s): ^1%s^7", name, detail, reason);
			    }
		    },
		    entry->second);
	}

	std::unordered_map<std::string, ConstraintValue> m_constraints;
	// Until SetEnforce(true), failed constraints are described but do not block anything.
	bool m_enforce = false;
};

InitFunction attachConstraints([] {
	ResourceManager::OnInitializeInstance.Connect([](ResourceManager* manager) {
		// Attached under the base type, the one the dependency check asks for.
		manager->SetComponent(fwRefContainer<ResourceManagerConstraintsComponent>(
		    new ResourceManagerConstraintsComponentImpl()));
		return true;
	});
});
}
}
