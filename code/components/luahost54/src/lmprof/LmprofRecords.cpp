// Function records, their hash table, thread ids and thread stacks. A
// called function is identified by its prototype (Lua closures, so every
// closure of one function shares it) or its C function; records are keyed
// by that identity with the caller's key and line.

#include "Lmprof.h"

#include "LmprofDialect.h"

#include "lauxlib.h"

#include <cstring>
#include <new>

namespace ky::lmprof
{
namespace
{
// Finds or makes the record for a called function and keeps the per-thread stacks of frames that
// charge time and memory to those records. HashLookup is the centre: it searches the RecordTable,
// and on a miss fills a new record from lua_Debug or from a built-in label. ThreadStack gives a
// thread its Stack with a root frame at the bottom, PushFrame and StackPop open and close frames,
// and SampleWalk counts records straight from the Lua stack without frames. Thread ids and Stack
// pointers live in registry tables reached through PushConfigTable, so the Stacks must be deleted
// by hand.
uint64_t Mix(uint64_t x)
{
	uint64_t m = x ^ (x >> 30);
	m *= 0xbf58476d1ce4e5b9ull;
	m ^= m >> 27;
	m *= 0x94d049bb133111ebull;
	return m;
}

const char* BuiltInLabel(uint64_t identity)
{
	switch (identity)
	{
	case 0:
		return "(root)";
	case 1:
		return "main chunk";
	case kGcIdentity:
		return "(profiler gc)";
	default:
		return "?";
	}
}

// Two hyphens in a row would start a comment in a report chunk, quotes and
// backslashes would end or escape a string.
std::string Sanitise(const char* text)
{
	std::string out = text ? text : "";
	for (size_t i = 0; i < out.size(); ++i)
	{
		// Only the first hyphen of a pair is replaced, and the loop then looks at the second:
		// "a--b" becomes "a -b", and three hyphens become two spaces and one hyphen.
		if (out[i] == '-' && i + 1 < out.size() && out[i + 1] == '-')
		{
			out[i] = ' ';
		}
		else if (out[i] == '"')
		{
			out[i] = '\'';
		}
		else if (out[i] == '\\')
		{
			out[i] = '/';
		}
	}
	return out;
}

// The name package.loaded gives the function running in `ar` ("print",
// "string.format"), as the standard traceback finds it.
std::optional<std::string> GlobalFunctionName(lua_State* L, lua_State* thread, const lua_Debug& ar)
{
	lua_Debug copy = ar;
	if (!lua_getinfo(thread, "f", &copy))
	{
		return std::nullopt;
	}
	// Leaves the function on L at index `function`, with package.loaded above it at function + 1.
	// When both states are the same the move does nothing and the indices still hold.
	lua_xmove(thread, L, 1);
	int function = lua_gettop(L);
	luaL_checkstack(L, 6, "lmprof function name");
	luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
	std::optional<std::string> found;
	lua_pushnil(L);
	while (!found && lua_next(L, function + 1))
	{
		// Checking the key type first matters: lua_tostring would convert a number key in place
		// and break lua_next.
		if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TTABLE)
		{
			lua_pushnil(L);
			// Runs to its end even after a match, because lua_next pops the last key only then.
			// The outer loop may stop early, since lua_settop below removes whatever is left, the
			// function included.
			while (lua_next(L, -2))
			{
				if (!found && lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, function))
				{
					std::string module = lua_tostring(L, -4);
					std::string field = lua_tostring(L, -2);
					found = module == "_G" ? field : module + "." + field;
				}
				lua_pop(L, 1);
			}
		}
		lua_pop(L, 1);
	}
	lua_settop(L, function - 1);
	return found;
}

// Builds the text from the best facts at hand. A call-site name gives "foo (a.lua:12)" for a Lua
// function and "foo [C]" for a C function, which has no positive linedefined; a nameless C
// function is searched for in package.loaded.
std::string Describe(lua_State* L, const lua_Debug& ar)
{
	if (ar.namewhat && *ar.namewhat)
	{
		std::string text = ar.name ? ar.name : "";
		if (ar.linedefined > 0)
		{
			return text + " (" + ar.short_src + ":" + std::to_string(ar.linedefined) + ")";
		}
		return text + " " + ar.short_src;
	}
	if (std::strcmp(ar.what, "main") == 0)
	{
		return std::string("main chunk (") + ar.short_src + ")";
	}
	if (std::strcmp(ar.what, "C") == 0)
	{
		return GlobalFunctionName(L, L, ar).value_or("?") + " " + ar.short_src;
	}
	return std::string("? (") + ar.short_src + ":" + std::to_string(ar.linedefined) + ")";
}

void FillBuiltIn(Record& record)
{
	const char* label = BuiltInLabel(record.identity);
	record.name = label;
	record.source = label;
	record.what = "C";
	if (record.identity == kRootIdentity)
	{
		record.flags |= record_flag::kRoot;
	}
}

// Runs again on a record that still has no name, so a later call with a name can supply it. `L`
// must be the thread that `ar` was taken from.
void Populate(lua_State* L, Record& record, lua_Debug* ar)
{
	if (!lua_getinfo(L, dialect::kRecordInfo, ar))
	{
		return;
	}
	record.nameKind = ar->namewhat ? ar->namewhat : "";
	record.what = ar->what ? ar->what : "";
	record.currentLine = ar->currentline;
	record.lineDefined = ar->linedefined;
	record.lastLineDefined = ar->lastlinedefined;
	record.upvalues = ar->nups;
	record.parameters = ar->nparams;
	record.isVararg = ar->isvararg ? 1 : 0;
	record.isTailCall = ar->istailcall ? 1 : 0;
	dialect::Transfers(ar, &record.firstTransferred, &record.transferredCount);
	record.shortSource = ar->short_src;
	// Replaces just the C-function bit, so flags set earlier, such as the ignored one, survive a
	// second filling.
	record.flags = (record.flags & ~record_flag::kCFunction) |
	               (std::strcmp(record.what.c_str(), "C") == 0 ? record_flag::kCFunction : 0);
	// A newly learnt name also renews the source text. Without a new name, a source that is
	// already there is kept and the search in Describe is spared.
	if (!record.name && ar->name)
	{
		record.name = Sanitise(ar->name);
	}
	else if (!record.source.empty())
	{
		return;
	}
	record.source = Sanitise(Describe(L, *ar).c_str());
}

// Looks the function object itself up in the ignored table. HashLookup asks only when it makes a
// record, so later changes to that table leave existing records as they are.
bool Ignored(lua_State* L, lua_Debug* ar)
{
	lua_Debug copy = *ar;
	if (!lua_getinfo(L, "f", &copy))
	{
		luaL_error(L, "Could not fetch function information");
	}
	PushConfigTable(L, config::kIgnored);
	lua_pushvalue(L, -2);
	lua_rawget(L, -2);
	bool ignored = lua_toboolean(L, -1);
	// Drops the looked-up value, the table and the function that lua_getinfo pushed.
	lua_pop(L, 3);
	return ignored;
}

int ThreadStatus(lua_State* thread)
{
	return lua_status(thread);
}
}

size_t RecordTable::Bucket(uint64_t identity, uint64_t parentKey, int32_t parentLine) const
{
	uint64_t c = Mix(identity) ^ Mix(parentKey);
	uint64_t h = (c >> 31) ^ c;
	return (h + static_cast<uint64_t>(static_cast<int64_t>(parentLine))) % m_buckets.size();
}

// Moves a hit to the front of its chain, so A, B, C becomes C, A, B after finding C. Only nodes
// are relinked; the Record stays at its address, and the pointers held by frames remain valid.
Record* RecordTable::Find(uint64_t identity, uint64_t parentKey, int32_t parentLine)
{
	std::unique_ptr<Node>& head = m_buckets[Bucket(identity, parentKey, parentLine)];
	for (std::unique_ptr<Node>* link = &head; *link; link = &(*link)->next)
	{
		Record& record = *(*link)->record;
		if (record.identity == identity && record.parentKey == parentKey && record.parentLine == parentLine)
		{
			if (link != &head)
			{
				// The order matters: the node is taken out, the gap is closed with its successor,
				// and only then is the old head hung behind it.
				std::unique_ptr<Node> hit = std::move(*link);
				*link = std::move(hit->next);
				hit->next = std::move(head);
				head = std::move(hit);
			}
			return head->record.get();
		}
	}
	return nullptr;
}

// Does not look for duplicates, so the caller must have missed with Find first. The three key
// fields must be set already, as the bucket is computed from them.
Record* RecordTable::Insert(std::unique_ptr<Record> record)
{
	std::unique_ptr<Node>& head = m_buckets[Bucket(record->identity, record->parentKey, record->parentLine)];
	auto node = std::make_unique<Node>();
	node->record = std::move(record);
	node->next = std::move(head);
	head = std::move(node);
	return head->record.get();
}

// Pushes exactly one value, the subtable, creating it and its parent on first use. Callers pop it
// themselves.
void PushConfigTable(lua_State* L, int key)
{
	luaL_getsubtable(L, LUA_REGISTRYINDEX, "lmprof");
	if (lua_rawgeti(L, -1, key) != LUA_TTABLE)
	{
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_rawseti(L, -3, key);
	}
	lua_remove(L, -2);
}

uint64_t FunctionIdentity(lua_State* L, lua_Debug* ar)
{
	// No activation record, or one without call info, counts as the root.
	if (!ar || !ar->i_ci)
	{
		return kRootIdentity;
	}
	return dialect::FunctionIdentity(ar, kUnknownIdentity);
}

Record* HashLookup(lua_State* L, State* S, lua_Debug* ar, uint64_t identity, uint64_t parentKey, int32_t parentLine)
{
	if (!S->records)
	{
		// The fallback of 257 also keeps the modulo in Bucket from dividing by zero.
		S->records = std::make_unique<RecordTable>(S->hashSize ? S->hashSize : 257);
	}
	if (Record* found = S->records->Find(identity, parentKey, parentLine))
	{
		// Built-in records always get a name from FillBuiltIn, so only records of real functions
		// come back here for another try.
		if (!found->name && !found->Ignored())
		{
			if (ar)
			{
				Populate(L, *found, ar);
			}
			else
			{
				FillBuiltIn(*found);
			}
		}
		return found;
	}

	auto made = std::make_unique<Record>();
	made->identity = identity;
	made->parentKey = parentKey;
	made->parentLine = parentLine;
	made->id = S->nextRecordId++;
	if (ar)
	{
		Populate(L, *made, ar);
	}
	else
	{
		FillBuiltIn(*made);
	}
	if (S->HasOption(option::kIgnoreYield) && identity == S->yieldIdentity)
	{
		made->flags |= record_flag::kIgnored;
	}
	else if (ar && Ignored(L, ar))
	{
		made->flags |= record_flag::kIgnored;
	}
	bool countsLines = S->HasMode(mode::kLines | mode::kSample) && !S->TraceOrCallback() &&
	                   S->HasOption(option::kLineFrequency);
	if (countsLines && ar && made->lineDefined > 0 && made->lastLineDefined > 0)
	{
		made->lineCounters.assign(static_cast<size_t>(made->lastLineDefined - made->lineDefined + 1), 0);
	}
	return S->records->Insert(std::move(made));
}

uint64_t ThreadId(lua_State* L, lua_State* thread)
{
	PushConfigTable(L, config::kThreadIds);
	// A thread can only push itself on its own stack, so it is moved to L to serve as the key.
	lua_pushthread(thread);
	lua_xmove(thread, L, 1);
	lua_rawget(L, -2);
	if (lua_isinteger(L, -1))
	{
		uint64_t id = static_cast<uint64_t>(lua_tointeger(L, -1));
		lua_pop(L, 2);
		return id;
	}
	lua_pop(L, 1);
	luaL_getsubtable(L, LUA_REGISTRYINDEX, "lmprof");
	lua_rawgeti(L, -1, config::kNextThreadId);
	// Numbering starts at 3 while no counter is stored. The first thread then gets 3 and leaves 4
	// for the next one.
	uint64_t id = lua_isinteger(L, -1) ? static_cast<uint64_t>(lua_tointeger(L, -1)) : 3;
	lua_pop(L, 1);
	lua_pushinteger(L, static_cast<lua_Integer>(id + 1));
	lua_rawseti(L, -2, config::kNextThreadId);
	lua_pop(L, 1);
	// lua_rawget replaced the key with its result, so the thread is pushed again for the store.
	lua_pushthread(thread);
	lua_xmove(thread, L, 1);
	lua_pushinteger(L, static_cast<lua_Integer>(id));
	lua_rawset(L, -3);
	lua_pop(L, 1);
	return id;
}

namespace
{
// The stack of the thread in table 15, or null.
Stack* StoredStack(lua_State* L, lua_State* thread)
{
	PushConfigTable(L, config::kStacks);
	lua_pushthread(thread);
	lua_xmove(thread, L, 1);
	lua_rawget(L, -2);
	Stack* stack = static_cast<Stack*>(lua_touserdata(L, -1));
	lua_pop(L, 2);
	return stack;
}

// The table holds a bare pointer that Lua will not free. Delete the Stack before its entry is
// cleared or overwritten; a null `stack` removes the entry.
void StoreStack(lua_State* L, lua_State* thread, Stack* stack)
{
	PushConfigTable(L, config::kStacks);
	lua_pushthread(thread);
	lua_xmove(thread, L, 1);
	if (stack)
	{
		lua_pushlightuserdata(L, stack);
	}
	else
	{
		lua_pushnil(L);
	}
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

// Does not check for room; callers test Full() or push on a new stack. The entry figures come from
// S.now, and StackPop later subtracts them from the leaving figures.
void PushFrame(Stack& stack, Record* record, uint8_t tail, const State& S)
{
	Frame& frame = stack.frames[stack.top++];
	frame = Frame{};
	frame.tail = tail;
	frame.record = record;
	frame.measure = S.now;
	frame.enterTime = S.now.time;
	frame.enterAllocated = S.now.allocated;
	frame.enterDeallocated = S.now.deallocated;
}

// Doubles the probe until a level is missing, then halves the gap. With 5 levels it finds 1, 2 and
// 4, misses 8, 6 and 5, and returns 4 + 1 = 5.
int CountLevelsOf(lua_State* thread)
{
	lua_Debug ar;
	int exists = 0;
	int missing = 1;
	while (lua_getstack(thread, missing, &ar))
	{
		exists = missing;
		missing *= 2;
	}
	// A miss at level 1 leaves open whether there is one level or none, so level 0 is asked
	// separately.
	if (missing == 1 && !lua_getstack(thread, 0, &ar))
	{
		return 0;
	}
	while (exists + 1 < missing)
	{
		int middle = (exists + missing) / 2;
		if (lua_getstack(thread, middle, &ar))
		{
			exists = middle;
		}
		else
		{
			missing = middle;
		}
	}
	return exists + 1;
}

// Every 64th stack: drop dead threads and collect, shown in a trace as a
// call of "(profiler gc)".
void CollectAtStackCreation(lua_State* L, State* S)
{
	Stack* current = S->currentStack;
	bool marker = S->TraceOrCallback() && current && !current->Full() && S->routineCallback;
	if (marker)
	{
		PushFrame(*current, HashLookup(L, S, nullptr, kGcIdentity, 0, 0), 0, *S);
		if (S->routineCallback(L, S, current->Top(), 1) != 0)
		{
			ProfilingError(L, S, "Error: %s", "routine callback failed");
		}
	}
	ThreadInfoGc(L, S);
	// A collector that the script has stopped is left alone.
	if (lua_gc(L, LUA_GCISRUNNING, 0))
	{
		lua_gc(L, LUA_GCCOLLECT, 0);
	}
	if (marker)
	{
		// The clock is read again so that the leaving measure includes the time the collection
		// took.
		S->now.time = S->clock();
		Frame* top = current->Top();
		top->measure = S->now;
		// Taken off by hand instead of through StackPop, so no totals are charged. The slot stays
		// readable for the leave callback and is cleared after it.
		--current->top;
		if (S->routineCallback(L, S, top, 0) != 0)
		{
			ProfilingError(L, S, "Error: %s", "routine callback failed");
		}
		*top = Frame{};
	}
}
}

Stack* ThreadStack(lua_State* L, lua_State* thread, State* S)
{
	if (Stack* stored = StoredStack(L, thread))
	{
		return stored;
	}
	++S->stackCounter;
	if (!S->Has(state::kStarting) && S->stackCounter % 64 == 0)
	{
		CollectAtStackCreation(L, S);
	}
	// Runs before the allocation, so a Lua error raised in it leaves no Stack behind.
	uint64_t id = ThreadId(L, thread);
	auto* stack = new (std::nothrow) Stack();
	if (!stack)
	{
		return nullptr;
	}
	stack->traceFlag = S->TraceOrCallback() ? 1 : 0;
	stack->threadId = id;
	// From here the registry table holds the stack, and FreeStackTable can still find it if a
	// lookup below raises an error.
	StoreStack(L, thread, stack);
	PushFrame(*stack, HashLookup(L, S, nullptr, kRootIdentity, 0, 0), 0, *S);

	if (S->HasOption(option::kLoadStack))
	{
		bool compress = S->HasOption(option::kCompressGraph);
		Record* root = stack->frames[0].record;
		uint64_t parentKey = stack->traceFlag ? 0 : (compress ? root->identity : root->id);
		int32_t parentLine = 0;
		// Goes from the outermost level inwards, because a record's key needs its caller's record.
		// If the stack fills up, the innermost levels are the ones left out.
		for (int level = CountLevelsOf(thread) - 1; level >= 0 && !stack->Full(); --level)
		{
			lua_Debug ar;
			Record* record;
			uint8_t tail = 0;
			if (lua_getstack(thread, level, &ar))
			{
				lua_getinfo(thread, dialect::kIdentityInfo, &ar);
				uint64_t identity = FunctionIdentity(thread, &ar);
				tail = ar.istailcall ? 1 : 0;
				// Looks up through `thread`, since `ar` describes a frame of that thread and the
				// record is filled with lua_getinfo on it.
				record = HashLookup(thread, S, &ar, identity, parentKey, parentLine);
				parentLine = ar.currentline > 0 ? ar.currentline : 0;
			}
			else
			{
				record = HashLookup(L, S, nullptr, kUnknownIdentity, parentKey, parentLine);
				parentLine = 0;
			}
			PushFrame(*stack, record, tail, *S);
			parentKey = compress ? record->identity : record->id;
		}
	}
	return stack;
}

// Adds the whole span to the record's totals and the span without callees to its own figures.
// Entered at 100 and left at 180 with a callee running from 120 to 150, a function gets 80 total
// and 50 own time. The stack must not be empty.
Frame StackPop(Stack& stack, const Measure& now)
{
	Frame& frame = stack.frames[--stack.top];
	uint64_t dt = now.time - frame.enterTime;
	uint64_t da = now.allocated - frame.enterAllocated;
	uint64_t dd = now.deallocated - frame.enterDeallocated;
	Record* record = frame.record;
	record->totalTime += dt;
	record->totalAllocated += da;
	record->totalDeallocated += dd;
	if (stack.top > 0)
	{
		Frame& parent = stack.frames[stack.top - 1];
		parent.childTime += dt;
		parent.childAllocated += da;
		parent.childDeallocated += dd;
		parent.hookTime += frame.hookTime;
	}
	++record->count;
	record->time += dt - frame.childTime;
	record->allocated += da - frame.childAllocated;
	record->deallocated += dd - frame.childDeallocated;
	// Copied before the slot is cleared, so the caller can still read the closed frame.
	Frame popped = frame;
	frame = Frame{};
	return popped;
}

void SampleWalk(lua_State* L, State* S)
{
	bool compress = S->HasOption(option::kCompressGraph);
	Record* root = HashLookup(L, S, nullptr, kRootIdentity, 0, 0);
	if (root->count == 0)
	{
		root->count = 1;
	}
	uint64_t parentKey = compress ? 0 : root->id;
	int32_t parentLine = 0;
	for (int level = CountLevelsOf(L) - 1; level >= 0; --level)
	{
		lua_Debug ar;
		if (!lua_getstack(L, level, &ar))
		{
			continue;
		}
		lua_getinfo(L, dialect::kIdentityInfo, &ar);
		uint64_t identity = FunctionIdentity(L, &ar);
		Record* record = HashLookup(L, S, &ar, identity, parentKey, parentLine);
		bool running = level == 0;
		// The innermost function gains one per sample, a caller only its first one. If A calls B
		// and three samples hit B, B counts 3 and A counts 1.
		if (running || record->count == 0)
		{
			++record->count;
		}
		if (!record->lineCounters.empty() && record->lineDefined > 0)
		{
			int64_t index = static_cast<int64_t>(ar.currentline) - record->lineDefined;
			if (index >= 0 && index < static_cast<int64_t>(record->lineCounters.size()))
			{
				uint64_t& counter = record->lineCounters[static_cast<size_t>(index)];
				if (running || counter == 0)
				{
					++counter;
				}
			}
		}
		parentKey = compress ? identity : record->id;
		// Without line frequency the parent line stays 0, so calls from different lines of one
		// caller share a record.
		if (S->HasOption(option::kLineFrequency))
		{
			parentLine = ar.currentline > 0 ? ar.currentline : 0;
		}
	}
}

int CountCallLevels(lua_State* thread)
{
	return CountLevelsOf(thread);
}

std::string ThreadCallName(lua_State* L, lua_State* thread, lua_Debug* ar)
{
	if (auto global = GlobalFunctionName(L, thread, *ar))
	{
		return "function '" + *global + "'";
	}
	if (ar->namewhat && *ar->namewhat)
	{
		return std::string(ar->namewhat) + " '" + (ar->name ? ar->name : "?") + "'";
	}
	if (std::strcmp(ar->what, "main") == 0)
	{
		return "main chunk";
	}
	if (std::strcmp(ar->what, "Lua") == 0)
	{
		return std::string("function <") + ar->short_src + ":" + std::to_string(ar->linedefined) + ">";
	}
	return "?";
}

bool IsDeadThread(lua_State* thread)
{
	int status = ThreadStatus(thread);
	if (status != LUA_OK && status != LUA_YIELD)
	{
		return true;
	}
	lua_Debug ar;
	// A finished coroutine has status OK, an empty stack and no active call. One not yet started
	// still has its function on the stack, and a running one has a level 0.
	return status == LUA_OK && lua_gettop(thread) == 0 && !lua_getstack(thread, 0, &ar);
}

// Touches only threads that carry the profiler's own hook, and leaves `skip` as it is.
void ClearThread(lua_State* L, lua_State* thread, State* S, lua_State* skip)
{
	if (thread == skip || lua_gethook(thread) != S->hook)
	{
		return;
	}
	luaL_checkstack(L, 5, "lmprof_clear_thread");
	if (Stack* stack = StoredStack(L, thread))
	{
		delete stack;
		StoreStack(L, thread, nullptr);
	}
	lua_sethook(thread, nullptr, 0, 0);
}

void FreeStackTable(lua_State* L)
{
	luaL_checkstack(L, 5, "lmprof_thread_stacktable_free");
	PushConfigTable(L, config::kStacks);
	lua_pushnil(L);
	while (lua_next(L, -2))
	{
		if (lua_islightuserdata(L, -1))
		{
			delete static_cast<Stack*>(lua_touserdata(L, -1));
		}
		lua_pop(L, 1);
		// The key is copied because lua_rawset consumes one and lua_next needs the other. Setting
		// an existing field to nil is allowed during a traversal.
		lua_pushvalue(L, -1);
		lua_pushnil(L);
		lua_rawset(L, -4);
	}
	lua_pop(L, 1);
}

void ThreadInfoGc(lua_State* L, State* S)
{
	luaL_checkstack(L, 6, "lmprof_thread_info_gc");
	// Notes the dead threads in a list first and clears their entries after the traversal. The
	// calling thread L is never dropped.
	auto dropDead = [L](int key, bool freeStacks) {
		PushConfigTable(L, key);
		lua_newtable(L);
		lua_Integer deadCount = 0;
		lua_pushnil(L);
		while (lua_next(L, -3))
		{
			lua_State* thread = lua_tothread(L, -2);
			if (thread && thread != L && IsDeadThread(thread))
			{
				if (freeStacks && lua_islightuserdata(L, -1))
				{
					delete static_cast<Stack*>(lua_touserdata(L, -1));
				}
				lua_pushvalue(L, -2);
				lua_rawseti(L, -4, ++deadCount);
			}
			lua_pop(L, 1);
		}
		for (lua_Integer i = 1; i <= deadCount; ++i)
		{
			lua_rawgeti(L, -1, i);
			lua_pushnil(L);
			lua_rawset(L, -4);
		}
		lua_pop(L, 2);
	};
	dropDead(config::kThreadIds, false);
	if (S)
	{
		// Remembers whether the bit was set before, so a caller that had already set it finds it
		// still set. With a null S only the ids are pruned.
		uint32_t saved = S->state & state::kIgnoreAlloc;
		S->state |= state::kIgnoreAlloc;
		dropDead(config::kStacks, true);
		S->state = (S->state & ~state::kIgnoreAlloc) | saved;
	}
}
}
