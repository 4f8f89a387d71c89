#pragma once

// The typed values a client's data map holds. A value's type is named by the
// lower-case one-at-a-time hash of its compiler type name, which every
// library derives alike, so a value stored by one library reads back in
// another.

#include "NameHash.h"

#include <any>
#include <memory>
#include <typeinfo>

namespace ky
{
class AnyBase
{
public:
	virtual ~AnyBase() = default;
	virtual uint32_t GetType() const = 0;
};

template<typename T>
uint32_t AnyTypeId()
{
	return HashName(typeid(T).name(), NameCase::FoldAscii);
}

template<typename T>
class AnyHolder final : public AnyBase
{
public:
	explicit AnyHolder(T value) : m_value(std::move(value)) {}

	uint32_t GetType() const override { return AnyTypeId<T>(); }

	const T& Get() const { return m_value; }

private:
	T m_value;
};

// The held T; std::bad_any_cast for an empty value or one of another type.
template<typename T>
const T& AnyCast(const std::shared_ptr<AnyBase>& value)
{
	if (!value || value->GetType() != AnyTypeId<T>())
	{
		throw std::bad_any_cast();
	}
	return static_cast<const AnyHolder<T>*>(value.get())->Get();
}
}
