// The three debug hooks and the pause/resume pair. Every hook event checks
// that the registered profile suits the hook (else the hook removes itself
// from the thread), measures its own cost into the overhead, and follows a
// coroutine switch before the event: the graph hooks just change the
// current stack, the trace hook closes the left coroutine's frames and
// reopens the entered one's through the callbacks.
//
// Every hook that looks at call stacks makes the thread's stack when it
// first sees the thread, whatever the mode (memory or trace without
// instrument need one as well); only the sampling hook, which walks the
// Lua call levels, has none.

#include "Lmprof.h"

#include "LmprofTraceEvents.h"

#include "lauxlib.h"

namespace ky::lmprof
{
namespace
{
// Ends (enter 0, innermost first) or begins (enter 1, outermost first)
// every recorded frame of the stack at the current moment, so the slices
// of a trace stay nested.
void RoutineAll(lua_State* L, State* S, Stack* stack, int enter)
{
	if (!S->routineCallback)
	{
		return;
	}
	for (size_t n = 0; n < stack->top; ++n)
	{
		Frame& frame = stack->frames[enter ? n : stack->top - 1 - n];
		if (!frame.record->Ignored())
		{
			frame.measure = S->now;
			CheckCallback(L, S, S->routineCallback(L, S, &frame, enter));
		}
	}
}

void Leave(lua_State* L, State* S)
{
	if (!S->HasOption(option::kSplit) && S->scopeCallback)
	{
		RoutineAll(L, S, S->currentStack, 0);
		CheckCallback(L, S, S->scopeCallback(L, S, S->now.processId, S->currentStack->threadId, 0));
	}
	DrawFrame(S, false, S->now.time);
}

void Enter(lua_State* L, State* S)
{
	DrawFrame(S, true, S->now.time);
	if (!S->HasOption(option::kSplit) && S->scopeCallback)
	{
		CheckCallback(L, S, S->scopeCallback(L, S, S->now.processId, S->currentStack->threadId, 1));
		RoutineAll(L, S, S->currentStack, 1);
	}
}

void AddHookCost(State* S)
{
	uint64_t now = S->clock();
	S->now.overhead += now - S->now.time;
	S->now.time = now;
}

Stack* CurrentStackOf(lua_State* L, State* S)
{
	Stack* stack = ThreadStack(L, L, S);
	if (!stack)
	{
		ProfilingError(L, S, "could not allocate local stack");
	}
	return stack;
}

void SwitchTraceThread(lua_State* L, State* S)
{
	if (S->currentStack)
	{
		Leave(L, S);
	}
	Stack* stack = CurrentStackOf(L, S);
	S->currentStack = stack;
	S->currentThread = L;
	if (S->HasOption(option::kSplit))
	{
		S->now.threadId = stack->threadId;
	}
	Enter(L, S);
	AddHookCost(S);
}

void SwitchGraphThread(lua_State* L, State* S, bool needsStack)
{
	S->currentThread = L;
	S->currentStack = nullptr;
	if (needsStack)
	{
		S->currentStack = CurrentStackOf(L, S);
		S->now.threadId = S->currentStack->threadId;
	}
	AddHookCost(S);
}

// The shared start of a hook event: null when the event is not measured.
State* BeginEvent(lua_State* L, bool traceHook)
{
	State* S = GetSingleton(L);
	bool suits = S && !S->Has(state::kError) && S->Has(state::kRunning) &&
	             (traceHook ? S->TraceOrCallback() : !S->HasMode(mode::kTime | mode::kTrace | mode::kCallback));
	if (!suits)
	{
		lua_sethook(L, nullptr, 0, 0);
		return nullptr;
	}
	if (S->HasMode(mode::kSingleThread) && L != S->mainThread)
	{
		return nullptr;
	}
	if (traceHook && S->Has(state::kPaused))
	{
		ProfilingError(L, S, "profiler in a deferred state");
	}
	if (S->Has(state::kIgnoreNext))
	{
		S->state &= ~state::kIgnoreNext;
		return nullptr;
	}
	S->now.time = S->clock();
	S->state |= state::kIgnoreAlloc;
	S->now.overhead += S->calibration;
	return S;
}

void EndEvent(State* S)
{
	S->state &= ~state::kIgnoreAlloc;
	AddHookCost(S);
}

// The key of a call's record under the top frame: its record's identity
// (a call graph) or id (a call tree).
uint64_t ParentKey(const State* S, const Frame* top, bool alwaysIdentity)
{
	if (!top)
	{
		return 0;
	}
	return alwaysIdentity || S->HasOption(option::kCompressGraph) ? top->record->identity : top->record->id;
}

// Pops the frames a return ends: those entered by tail calls down to the
// call that made them, or down to the returning function's own frame. The
// root frame always stays.
template<typename Pop>
void PopReturn(lua_State* L, lua_Debug* ar, Stack* stack, Pop&& pop)
{
	if (stack->top < 2)
	{
		return;
	}
	Frame popped = pop();
	if (popped.tail)
	{
		while (popped.tail && stack->top >= 2)
		{
			popped = pop();
		}
		return;
	}
	uint64_t identity = FunctionIdentity(L, ar);
	while ((popped.record->identity != identity || popped.tail) && stack->top >= 2)
	{
		popped = pop();
	}
}

Frame& PushCall(lua_State* L, State* S, Stack* stack, lua_Debug* ar, Record* record)
{
	if (stack->Full())
	{
		ProfilingError(L, S, "profiler stack overflow");
	}
	Frame& frame = stack->frames[stack->top++];
	frame = Frame{};
	frame.tail = ar->event == LUA_HOOKTAILCALL ? 1 : 0;
	frame.record = record;
	frame.measure = S->now;
	frame.enterTime = S->now.time;
	frame.enterAllocated = S->now.allocated;
	frame.enterDeallocated = S->now.deallocated;
	return frame;
}

void TraceCall(lua_State* L, State* S, lua_Debug* ar, Stack* stack)
{
	uint64_t identity = FunctionIdentity(L, ar);
	if (IsStopFunction(identity))
	{
		return;
	}
	Record* record = HashLookup(L, S, ar, identity, ParentKey(S, stack->Top(), true), 0);
	Frame& frame = PushCall(L, S, stack, ar, record);
	if (!record->Ignored() && S->routineCallback)
	{
		CheckCallback(L, S, S->routineCallback(L, S, &frame, 1));
	}
}

// Pops the top frame, telling the routine callback when it was recorded.
Frame PopTraceFrame(lua_State* L, State* S, Stack* stack)
{
	Frame& top = stack->frames[--stack->top];
	if (!top.record->Ignored() && S->routineCallback)
	{
		top.measure = S->now;
		CheckCallback(L, S, S->routineCallback(L, S, &top, 0));
	}
	Frame popped = top;
	top = Frame{};
	return popped;
}

void LineEvent(State* S, Frame* top, int currentLine)
{
	top->line = currentLine > 0 ? static_cast<uint32_t>(currentLine) : 0;
	Record* record = top->record;
	if (!record->lineCounters.empty() && record->lineDefined > 0)
	{
		int64_t index = static_cast<int64_t>(currentLine) - record->lineDefined;
		if (index >= 0 && index < static_cast<int64_t>(record->lineCounters.size()))
		{
			++record->lineCounters[static_cast<size_t>(index)];
		}
	}
}
}

void CheckCallback(lua_State* L, State* S, int result)
{
	if (result != 0)
	{
		ProfilingError(L, S, "Error: %s", ErrorName(result));
	}
}

void TraceHook(lua_State* L, lua_Debug* ar)
{
	State* S = BeginEvent(L, true);
	if (!S)
	{
		return;
	}
	if (S->currentThread != L)
	{
		SwitchTraceThread(L, S);
	}
	Stack* stack = S->currentStack;
	switch (ar->event)
	{
	case LUA_HOOKCALL:
	case LUA_HOOKTAILCALL:
		TraceCall(L, S, ar, stack);
		break;
	case LUA_HOOKRET:
		PopReturn(L, ar, stack, [&] { return PopTraceFrame(L, S, stack); });
		break;
	case LUA_HOOKLINE:
		if (Frame* top = stack->Top())
		{
			if (S->sampleCallback)
			{
				CheckCallback(L, S, S->sampleCallback(L, S, top, ar->currentline));
			}
			top->line = ar->currentline > 0 ? static_cast<uint32_t>(ar->currentline) : 0;
		}
		break;
	case LUA_HOOKCOUNT:
		S->instructionCount += static_cast<uint64_t>(S->instructions);
		if (Frame* top = stack->Top(); top && S->sampleCallback)
		{
			CheckCallback(L, S, S->sampleCallback(L, S, top, -1));
		}
		break;
	default:
		ProfilingError(L, S, "lmprof unknown event");
	}
	EndEvent(S);
}

void InstrumentHook(lua_State* L, lua_Debug* ar)
{
	State* S = BeginEvent(L, false);
	if (!S)
	{
		return;
	}
	if (S->currentThread != L)
	{
		SwitchGraphThread(L, S, true);
	}
	Stack* stack = S->currentStack;
	switch (ar->event)
	{
	case LUA_HOOKCALL:
	case LUA_HOOKTAILCALL:
	{
		uint64_t identity = FunctionIdentity(L, ar);
		if (IsStopFunction(identity))
		{
			break;
		}
		Frame* top = stack->Top();
		int32_t parentLine = top ? static_cast<int32_t>(top->line) : 0;
		Record* record = HashLookup(L, S, ar, identity, ParentKey(S, top, false), parentLine);
		PushCall(L, S, stack, ar, record);
		break;
	}
	case LUA_HOOKRET:
		PopReturn(L, ar, stack, [&] { return StackPop(*stack, S->now); });
		break;
	case LUA_HOOKLINE:
		if (Frame* top = stack->Top())
		{
			LineEvent(S, top, ar->currentline);
		}
		break;
	case LUA_HOOKCOUNT:
		S->instructionCount += static_cast<uint64_t>(S->instructions);
		break;
	default:
		ProfilingError(L, S, "lmprof unknown event");
	}
	EndEvent(S);
}

void SampleHook(lua_State* L, lua_Debug* ar)
{
	State* S = BeginEvent(L, false);
	if (!S)
	{
		return;
	}
	if (S->currentThread != L)
	{
		SwitchGraphThread(L, S, false);
	}
	if (ar->event == LUA_HOOKCOUNT)
	{
		S->instructionCount += static_cast<uint64_t>(S->instructions);
		SampleWalk(L, S);
	}
	EndEvent(S);
}

void CloseOpenSlices(lua_State* L, State* S)
{
	if (!S->HasMode(mode::kTrace) || !S->routineCallback)
	{
		return;
	}
	S->now.time = S->clock();
	// A full list ends the closing, not the stop: the report is still due.
	auto close = [&](Stack& stack) {
		for (size_t n = stack.top; n-- > 0;)
		{
			Frame& frame = stack.frames[n];
			if (!frame.record->Ignored())
			{
				frame.measure = S->now;
				frame.measure.threadId = stack.threadId;
				S->routineCallback(L, S, &frame, 0);
			}
		}
	};
	if (S->HasOption(option::kSplit))
	{
		ForEachStoredStack(L, close);
	}
	else if (S->currentStack && !S->Has(state::kPaused))
	{
		uint64_t threadId = S->currentStack->threadId;
		S->currentStack->threadId = S->now.threadId;
		close(*S->currentStack);
		S->currentStack->threadId = threadId;
		S->scopeCallback(L, S, S->now.processId, threadId, 0);
	}
}

int Pause(lua_State* L, State* S)
{
	if (!S->currentStack || !S->HasMode(mode::kInstrument) || !S->TraceOrCallback() || S->Has(state::kPaused))
	{
		return 0;
	}
	S->now.time = S->clock();
	Leave(L, S);
	S->state |= state::kPaused;
	return 1;
}

int Resume(lua_State* L, State* S)
{
	if (!S->currentStack || !S->HasMode(mode::kInstrument) || !S->TraceOrCallback() || !S->Has(state::kPaused))
	{
		return 0;
	}
	S->now.time = S->clock();
	Enter(L, S);
	S->state &= ~state::kPaused;
	return 1;
}
}
