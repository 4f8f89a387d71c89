/*
 * Saves two sets of signal handlers and picks between them when a fatal signal arrives. Each save
 * takes whatever is installed at that moment, so KeepProcessSignalHandlers has to run before Mono
 * starts and RouteFatalSignals after it. Both tables are indexed by signal number; RouteSignal
 * chooses the entry and Forward calls it.
 */
#include "SignalRouting.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>

#include <csignal>
#include <ucontext.h>

namespace ky::mono
{
namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Written once each, before the router is installed; read by the router.
struct sigaction g_processActions[NSIG];
struct sigaction g_monoActions[NSIG];

bool InManagedCode(void* context)
{
	if (!context)
	{
		return false;
	}
	auto* machine = static_cast<ucontext_t*>(context);
	void* instruction = reinterpret_cast<void*>(machine->uc_mcontext.gregs[REG_RIP]);
	MonoDomain* domain = mono_domain_get();
	// A thread without a domain is unknown to Mono, so its fault counts as native.
	return domain && mono_jit_info_table_find(domain, instruction);
}

void Forward(const struct sigaction& action, int signal, siginfo_t* info, void* context)
{
	// The flag tells which of the two handler members is valid.
	if (action.sa_flags & SA_SIGINFO)
	{
		if (action.sa_sigaction)
		{
			action.sa_sigaction(signal, info, context);
			return;
		}
	}
	else if (action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)
	{
		action.sa_handler(signal);
		return;
	}
	// With no handler to call, the default action is restored and the signal raised again.
	std::signal(signal, SIG_DFL);
	raise(signal);
}

void RouteSignal(int signal, siginfo_t* info, void* context)
{
	// Sent by another process or by raise: no fault of managed code.
	bool fault = info && info->si_code > 0;
	const struct sigaction& target =
		fault && InManagedCode(context) ? g_monoActions[signal] : g_processActions[signal];
	Forward(target, signal, info, context);
}
}

void KeepProcessSignalHandlers()
{
	for (int signal : kFatalSignals)
	{
		sigaction(signal, nullptr, &g_processActions[signal]);
	}
}

void RouteFatalSignals()
{
	for (int signal : kFatalSignals)
	{
		sigaction(signal, nullptr, &g_monoActions[signal]);
		// Starting from Mono's action keeps its signal mask and remaining flags.
		struct sigaction router = g_monoActions[signal];
		router.sa_sigaction = &RouteSignal;
		router.sa_flags |= SA_SIGINFO | SA_ONSTACK;
		sigaction(signal, &router, nullptr);
	}
}
}
