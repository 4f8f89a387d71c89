#pragma once

// A record defined at namespace scope whose function runs when its library's
// component is initialised. Every library keeps its own list: the list head
// is a hidden symbol of the shared code that each library compiles in.

#include <functional>
#include <limits>

class InitFunctionBase
{
public:
	explicit InitFunctionBase(int order = 0) : m_order(order) {}
	virtual ~InitFunctionBase() = default;

	virtual void Run() = 0;

	void Register();

	// Runs this library's list, in ascending order.
	static void RunAll();

private:
	InitFunctionBase* m_next = nullptr;
	int m_order;
};

class InitFunction : public InitFunctionBase
{
public:
	static constexpr int kFirst = std::numeric_limits<int>::min();

	explicit InitFunction(void (*function)(), int order = 0) : InitFunctionBase(order), m_function(function)
	{
		Register();
	}

	void Run() override { m_function(); }

private:
	void (*m_function)();
};
