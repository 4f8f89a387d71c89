#include "InitFunction.h"

// Hidden: each library that compiles this file has a list of its own.
static InitFunctionBase* g_initFunctions;

void InitFunctionBase::Register()
{
	InitFunctionBase** link = &g_initFunctions;
	while (*link && (*link)->m_order <= m_order)
	{
		link = &(*link)->m_next;
	}
	m_next = *link;
	*link = this;
}

void InitFunctionBase::RunAll()
{
	for (InitFunctionBase* record = g_initFunctions; record; record = record->m_next)
	{
		record->Run();
	}
}
