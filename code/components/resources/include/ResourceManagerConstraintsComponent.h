#pragma once

// The manager-wide table of named facts about the server that resources may
// require in their dependency lists ("/server:5000", "/tandem"). Components
// that own a fact register it; the dependency check asks MatchConstraint
// about every dependency entry. Filled at set-up and read on the thread that
// starts resources; no lock.

#include "KyExport.h"
#include "Registry.h"
#include "fwRefCountable.h"

#include <functional>
#include <string>
#include <string_view>

namespace ky
{
enum class ConstraintMatchResult : int32_t
{
	Satisfied = 0,
	Failed = 1,
	NotAConstraint = 2,
};

class KY_EXPORT ResourceManagerConstraintsComponent : public fwRefCountable
{
public:
	using ConstraintCheck = std::function<bool(std::string_view detail, std::string* reason)>;

	ResourceManagerConstraintsComponent();
	~ResourceManagerConstraintsComponent() override;

	// Whether a failed constraint counts as a failure; off until set.
	virtual void SetEnforce(bool enforce) = 0;
	virtual void SetConstraintCallback(const std::string& name, const ConstraintCheck& check) = 0;
	virtual void SetConstraintInt(const std::string& name, int32_t value) = 0;
	virtual void SetConstraintString(const std::string& name, const std::string& value) = 0;
	virtual void SetConstraintBool(const std::string& name, bool value) = 0;

	// Any failure text goes to error, even when not enforced.
	virtual ConstraintMatchResult MatchConstraint(std::string_view text, std::string* error = nullptr) = 0;
};
}

DECLARE_INSTANCE_TYPE(ky::ResourceManagerConstraintsComponent)
