// Per-call time of glm module functions called from a Lua loop, beside the
// same computation as a direct C++ GLM call and the Lua call floor (a C
// function that returns its first argument, called with the same
// arguments from the same loop). The target per function: Lua time minus
// the floor at most twice the C++ time plus 10 ns. The Lua figures also
// report how many kilobytes the collector's count grew over the run, which
// must stay 0 for the calls that write into an output matrix (for the
// geometry rows the target's constant is 15 ns). Beside
// those, glm.sin, glm.floor and glm.abs on numbers run against the
// dialect's own math.sin, math.floor and math.abs (target: within 1.25x).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/ext/vector_relational.hpp>
#include <glm/gtc/epsilon.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/hash.hpp>
#include <glm/gtx/rotate_vector.hpp>
#include <glm/gtx/vector_angle.hpp>

#include "lauxlib.h"
#include "lualib.h"

#include "lglm.h"
#include "geometry/lglm_closest.hpp"
#include "geometry/lglm_eigen.hpp"
#include "geometry/lglm_enclose.hpp"
#include "geometry/lglm_lines.hpp"
#include "geometry/lglm_planes.hpp"
#include "geometry/lglm_polygons.hpp"
#include "geometry/lglm_spheres.hpp"
#include "geometry/lglm_transform.hpp"
#include "geometry/lglm_triangle.hpp"
#include "vector/lglm_damp.hpp"

namespace
{
// Registers a set of Google Benchmark runs for every table row and lets the library time them. A
// row pairs a piece of Lua source, which yields a function and its arguments, with a C++ function
// doing the matching work. RunLua builds a fresh Lua state, compiles a loop around the row's
// function and times that loop; RunCpp times the C++ side. Both make this many calls per benchmark
// iteration and report time per call, so their figures can be compared directly. The C++ side
// reads its operands mostly from globals, since a row's function pointer can carry no state.
constexpr int kCallsPerRun = 1000;

// Cuts the stack down to the first argument and returns it, so the time spent is almost wholly
// Lua's own cost of passing the arguments and making the call.
int ReturnFirst(lua_State* L)
{
	lua_settop(L, 1);
	return 1;
}

// A Lua state with the module as the global glm and the floor function.
struct LuaBench
{
	LuaBench()
	{
		L = luaL_newstate();
		luaL_openlibs(L);
		luaL_requiref(L, "glm", luaopen_glm, 1);
		lua_pushcfunction(L, ReturnFirst);
		lua_setglobal(L, "floor_call");
		// luaL_requiref leaves the module on the stack. Clearing it makes the loop function that
		// RunLua loads next land at index 1, where RunLua expects it.
		lua_settop(L, 0);
	}
	~LuaBench() { lua_close(L); }
	lua_State* L;
};

// 'setup' returns the function and its arguments (one to six); the loop
// calls it kCallsPerRun times per benchmark iteration. With 'floor' the
// function is replaced by the floor, the arguments kept.
void RunLua(benchmark::State& state, const char* setup, bool floor)
{
	// Each run gets its own state, so garbage and heap growth from one benchmark can't affect the
	// next. The destructor closes it on the error path as well.
	LuaBench lua;
	lua_State* L = lua.L;
	// the call passes exactly the setup's arguments: an explicit nil is an
	// argument to the module
	std::string chunk = std::string("local t = table.pack((function() ") + setup + " end)())\n" +
	                    (floor ? "t[1] = floor_call\n" : "") +
	                    "local f, a, b, c, d, e, g = t[1], t[2], t[3], t[4], t[5], t[6], t[7]\n"
	                    "local loops = {\n"
	                    "  function(n) for i = 1, n do f(a) end end,\n"
	                    "  function(n) for i = 1, n do f(a, b) end end,\n"
	                    "  function(n) for i = 1, n do f(a, b, c) end end,\n"
	                    "  function(n) for i = 1, n do f(a, b, c, d) end end,\n"
	                    "  function(n) for i = 1, n do f(a, b, c, d, e) end end,\n"
	                    "  function(n) for i = 1, n do f(a, b, c, d, e, g) end end }\n"
	                    "return loops[t.n - 1]";
	// table.pack records the number of values in n, counting explicit nils, and that number picks
	// the loop. "return glm.clamp, vec3(-1, 0.5, 2), 0, 1" packs four values, so loops[3] is
	// chosen and calls f(a, b, c). Swapping in the floor changes only t[1], so the same loop is
	// used. A setup with no argument would pick loops[0], which is nil. On success the chosen loop
	// stays at stack index 1.
	if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
	{
		state.SkipWithError(lua_tostring(L, -1));
		return;
	}
	// lua_call pops the function and its arguments, so a copy is pushed and the original stays at
	// index 1 for the timed loop.
	lua_pushvalue(L, 1);
	lua_pushinteger(L, kCallsPerRun);
	// Gets one-time costs, such as stack growth, out of the way before measuring. The call is
	// unprotected: a row whose function raises an error ends the process here through Lua's panic
	// handler.
	lua_call(L, 1, 0);  // warm up
	lua_gc(L, LUA_GCCOLLECT);
	// With the collector stopped after a full collection, no collection time falls into the timed
	// loop and the byte count can't be lowered by a cycle, so garbage made by the calls shows up
	// in full.
	lua_gc(L, LUA_GCSTOP);
	// LUA_GCCOUNT gives whole kilobytes and LUA_GCCOUNTB the remaining bytes: 23 and 512 make 23 *
	// 1024 + 512 = 24064 bytes.
	int before = lua_gc(L, LUA_GCCOUNT) * 1024 + lua_gc(L, LUA_GCCOUNTB);
	for (auto _ : state)
	{
		// Entering Lua from C costs something too, but it happens once per thousand calls and so
		// hardly shows in the time per call.
		lua_pushvalue(L, 1);
		lua_pushinteger(L, kCallsPerRun);
		lua_call(L, 1, 0);
	}
	int after = lua_gc(L, LUA_GCCOUNT) * 1024 + lua_gc(L, LUA_GCCOUNTB);
	// kIsRate divides the number of calls by the measured time and kInvert turns that into time
	// per call. With 1000 iterations, 1000000 calls in 0.05 s come out as 50 ns.
	state.counters["call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallsPerRun,
	                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	// This is the growth over the whole run, not per call, so for a function that allocates it
	// rises with the number of iterations the library chose.
	state.counters["gc_bytes"] = after - before;
}

// Mirrors the timed part of RunLua with the same batch size and the same counter. The work is
// called through a pointer, so that small cost is part of the C++ figure.
void RunCpp(benchmark::State& state, void (*work)())
{
	for (auto _ : state)
	{
		for (int i = 0; i < kCallsPerRun; ++i)
		{
			work();
		}
	}
	state.counters["call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCallsPerRun,
	                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// the operands of the C++ figures, opaque to the optimiser
glm::vec3 g_v3a(1.0f, 2.0f, 3.0f), g_v3b(1.0f, 2.0f, 3.5f);
glm::vec4 g_v4a(1.0f, 2.0f, 3.0f, 4.0f), g_v4b(1.0f, 2.0f, 3.0f, 4.5f), g_unorm(0.1f, 0.5f, 0.7f, 1.0f);
glm::mat4 g_m4a = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)), g_m4b(2.0f), g_out(1.0f);
glm::mat3 g_m3(glm::mat3_cast(glm::angleAxis(0.5f, glm::vec3(0.0f, 0.6f, 0.8f))));
glm::vec3 g_eye(1.0f, 2.0f, 3.0f), g_center(0.0f), g_up(0.0f, 0.0f, 1.0f);
std::uint64_t g_bits = 0x0123456789abcdefu;
float g_lo = 0.0f, g_hi = 1.0f, g_t = 0.25f;
double g_x = 0.7, g_y = 2.5;
float g_angle = 0.7f;
glm::quat g_qa = glm::angleAxis(0.3f, glm::vec3(0.0f, 0.0f, 1.0f)), g_qb = glm::angleAxis(1.2f, glm::vec3(0.0f, 0.6f, 0.8f));

// the 1000 points of the covariance row, walked as the module walks a table
std::vector<glm::vec3> g_points = []
{
	std::vector<glm::vec3> points;
	for (int i = 1; i <= 1000; ++i)
	{
		// Same formula as the Lua setup of the covariance row, so both sides see equal points. For
		// i = 15 the point is (1, 4, 2).
		points.emplace_back(static_cast<float>(i % 7), static_cast<float>(i % 11), static_cast<float>(i % 13));
	}
	return points;
}();

// The small cursor that the covariance routine is driven with: compare, step, read. The end cursor
// points one past the last element, so it may be compared but not read.
struct PointWalk
{
	const glm::vec3* at;
	bool Equals(const PointWalk& other) const { return at == other.at; }
	void Advance() { ++at; }
	glm::vec3 Read() const { return *at; }
};

template <typename T>
void Keep(const T& value)
{
	// DoNotOptimize gets a local, writable copy, which forces the result to be really computed
	// even though nothing uses it afterwards.
	T copy = value;
	benchmark::DoNotOptimize(copy);
}

// One comparison. The setup is the body of a Lua function and must return the function under test
// followed by one to six arguments. The cpp member is a plain function pointer, so a lambda stored
// there can't capture and has to use globals or its own statics.
struct Row
{
	const char* name;
	const char* setup;
	void (*cpp)();
};

// Most of the lambdas begin by passing an operand to DoNotOptimize. This makes the compiler assume
// the value may have changed, so it can't compute the result once and reuse it for the thousand
// calls. The rows ending in _out hand the Lua function a matrix created in the setup, so the
// result needs no new object per call.
const Row kRows[] = {
	{"equal_vector3", "return glm.equal, vec3(1, 2, 3), vec3(1, 2, 3.5)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::equal(g_v3a, g_v3b)); }},
	{"equal_vector4", "return glm.equal, vec4(1, 2, 3, 4), vec4(1, 2, 3, 4.5)",
	 [] { benchmark::DoNotOptimize(g_v4a); Keep(glm::equal(g_v4a, g_v4b)); }},
	{"allEqual_vector3", "return glm.allEqual, vec3(1, 2, 3), vec3(1, 2, 3.5)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::all(glm::equal(g_v3a, g_v3b))); }},
	{"allEqual_vector4", "return glm.allEqual, vec4(1, 2, 3, 4), vec4(1, 2, 3, 4.5)",
	 [] { benchmark::DoNotOptimize(g_v4a); Keep(glm::all(glm::equal(g_v4a, g_v4b))); }},
	{"mat_mul_4x4_out", "return glm.mat_mul, mat4(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0), vec4(1, 2, 3, 1)), mat4(2), mat4()",
	 [] { benchmark::DoNotOptimize(g_m4a); g_out = g_m4a * g_m4b; benchmark::DoNotOptimize(g_out); }},
	{"inverse_4x4_out", "return glm.inverse, mat4(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0), vec4(1, 2, 3, 1)), mat4()",
	 [] { benchmark::DoNotOptimize(g_m4a); g_out = glm::inverse(g_m4a); benchmark::DoNotOptimize(g_out); }},
	{"quat_cast_3x3", "return glm.quat_cast, glm.mat3_cast(glm.angleAxis(0.5, vec3(0, 0.6, 0.8)))",
	 [] { benchmark::DoNotOptimize(g_m3); Keep(glm::quat_cast(g_m3)); }},
	{"lookAt_out", "return glm.lookAt, vec3(1, 2, 3), vec3(0, 0, 0), vec3(0, 0, 1), mat4()",
	 [] { benchmark::DoNotOptimize(g_eye); g_out = glm::lookAtRH(g_eye, g_center, g_up); benchmark::DoNotOptimize(g_out); }},
	{"bitCount", "return glm.bitCount, 0x0123456789abcdef",
	 [] { benchmark::DoNotOptimize(g_bits); Keep(glm::bitCount(g_bits)); }},
	{"packUnorm4x8", "return glm.packUnorm4x8, vec4(0.1, 0.5, 0.7, 1)",
	 [] { benchmark::DoNotOptimize(g_unorm); Keep(glm::packUnorm4x8(g_unorm)); }},
	{"hash_vector3", "return glm.hash, vec3(1, 2, 3)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(std::hash<glm::vec3>()(g_v3a)); }},
	{"abs_vector3", "return glm.abs, vec3(-1, 2, -3)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::abs(g_v3a)); }},
	{"floor_vector4", "return glm.floor, vec4(1.5, -2.5, 3.25, 4)",
	 [] { benchmark::DoNotOptimize(g_v4a); Keep(glm::floor(g_v4a)); }},
	{"clamp_vector3", "return glm.clamp, vec3(-1, 0.5, 2), 0, 1",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::clamp(g_v3a, g_lo, g_hi)); }},
	{"mix_vector3", "return glm.mix, vec3(1, 2, 3), vec3(1, 2, 3.5), 0.25",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::mix(g_v3a, g_v3b, g_t)); }},
	{"min_three_vector3", "return glm.min, vec3(1, 5, 3), vec3(4, 2, 6), vec3(0, 9, 1)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::min(glm::min(g_v3a, g_v3b), g_v3a)); }},
	{"sin_vector4", "return glm.sin, vec4(0.1, 0.2, 0.3, 0.4)",
	 [] { benchmark::DoNotOptimize(g_v4a); Keep(glm::sin(g_v4a)); }},
	{"pow_numbers", "return glm.pow, 0.7, 2.5",
	 [] { benchmark::DoNotOptimize(g_x); Keep(std::pow(g_x, g_y)); }},
	{"sqrt_vector3", "return glm.sqrt, vec3(1, 2, 3)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::sqrt(g_v3a)); }},
	{"normalize_vector3", "return glm.normalize, vec3(1, 2, 3)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::normalize(g_v3a)); }},
	{"dot_vector3", "return glm.dot, vec3(1, 2, 3), vec3(1, 2, 3.5)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::dot(g_v3a, g_v3b)); }},
	{"length_vector3", "return glm.length, vec3(1, 2, 3)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::length(g_v3a)); }},
	{"epsilonEqual_vector3", "return glm.epsilonEqual, vec3(1, 2, 3), vec3(1, 2, 3.5)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::epsilonEqual(g_v3a, g_v3b, 1.1920929e-7f)); }},
	{"smoothstep_numbers", "return glm.smoothstep, 0, 1, 0.3",
	 [] { benchmark::DoNotOptimize(g_x); Keep(glm::smoothstep(0.0, 1.0, g_x)); }},
	{"slerp_quats", "return glm.slerp, glm.angleAxis(0.3, vec3(0, 0, 1)), glm.angleAxis(1.2, vec3(0, 0.6, 0.8)), 0.25",
	 [] { benchmark::DoNotOptimize(g_qa); Keep(glm::slerp(g_qa, g_qb, g_t)); }},
	{"rotate_vector3", "return glm.rotate, vec3(1, 2, 3), 0.7, vec3(0, 0.6, 0.8)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::rotate(g_v3a, g_angle, g_up)); }},
	{"transformPos_4x4", "return glm.transformPos, mat4(vec4(1, 0, 0, 0), vec4(0, 1, 0, 0), vec4(0, 0, 1, 0), vec4(1, 2, 3, 1)), vec3(1, 2, 3)",
	 [] { benchmark::DoNotOptimize(g_m4a); Keep(glm::vec3(g_m4a * glm::vec4(g_v3a, 1.0f))); }},
	{"smoothDamp_vector3", "return glm.smoothDamp, vec3(0, 0, 0), vec3(10, 2, 3), vec3(1, 0, 0), 0.3, 100, 0.016",
	 [] {
		 benchmark::DoNotOptimize(g_v3a);
		 glm::vec3 out, velocity;
		 // Both outputs are kept below; a result nobody reads could let the compiler drop the part
		 // of the work that produces it. On the Lua side this row passes six arguments, the most
		 // the loops allow.
		 glm_motion::damp(g_v3a, g_v3b, g_v3a, 0.3f, 100.0f, 0.016f, out, velocity);
		 Keep(out);
		 Keep(velocity);
	 }},
	{"angle_vector3", "return glm.angle, vec3(0.6, 0.8, 0), vec3(0, 0.6, 0.8)",
	 [] { benchmark::DoNotOptimize(g_v3a); Keep(glm::angle(g_v3a, g_v3b)); }},
	{"aabb_intersectsRay", "return glm.aabb.intersectsRay, vec3(0, 0, 0), vec3(1, 1, 1), vec3(-1, 0.5, 0.5), vec3(2, 0.1, 0.3)",
	 [] {
		 benchmark::DoNotOptimize(g_v3a);
		 // Zero to infinity is the parameter range of a ray, which has a start but no end. The
		 // variables are set anew on every call because the routine receives them as outputs too.
		 float near = 0.0f, far = INFINITY;
		 Keep(glm_geometry::slab_interval<3>({g_center, g_v3a}, glm_geometry::ray_from_pos_dir(g_eye, g_v3b), near, far));
		 Keep(near);
		 Keep(far);
	 }},
	{"line_closestSegment", "return glm.line.closestSegment, vec3(0, 0, 0), vec3(1, 0, 0), vec3(2, -1, 1), vec3(4, 1, 2)",
	 [] {
		 benchmark::DoNotOptimize(g_v3a);
		 Keep(glm_geometry::closest_line_segment({g_center, g_v3a}, {g_eye, g_v3b}).point);
	 }},
	{"segment_closestSegment", "return glm.segment.closestSegment, vec3(0, 0, 0), vec3(2, 0, 0), vec3(1, 1, 0), vec3(1, 3, 1)",
	 [] {
		 benchmark::DoNotOptimize(g_v3a);
		 Keep(glm_geometry::closest_segment_segment<3>(g_center, g_v3a, g_eye, g_v3b).point);
	 }},
	{"triangle_closestPoint", "return glm.triangle.closestPoint, vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0), vec3(1, 2, 3)",
	 [] {
		 benchmark::DoNotOptimize(g_v3a);
		 float wa, wb, wc;
		 Keep(glm_geometry::closest_point_triangle({g_center, g_v3a, g_v3b}, g_eye, wa, wb, wc));
	 }},
	{"circle_intersectsRay", "return glm.circle.intersectsRay, vec2(0, 0), 1, vec2(-5, 0.5), vec2(2, 0.1)",
	 [] {
		 benchmark::DoNotOptimize(g_v3a);
		 glm::vec2 d(g_v3a);
		 float t1, t2;
		 // Scaling the direction to length one is part of the timed work. Here d is (1, 2) with
		 // length about 2.236, so the direction becomes about (0.447, 0.894).
		 Keep(glm_geometry::line_sphere_roots<2>({glm::vec2(g_eye), d * (1.0f / glm::length(d))}, {glm::vec2(0.0f), 1.0f}, t1, t2));
		 Keep(t1);
	 }},
	{"sphere_enclose", "return glm.sphere.enclose, vec3(0, 0, 0), 1, vec3(3, 0, 0)",
	 [] {
		 benchmark::DoNotOptimize(g_v3a);
		 // The sphere is built again on each call because enclose_point changes it in place. The
		 // point (1, 2, 3) lies about 3.74 from the centre, outside radius 1; with a sphere kept
		 // between calls, only the first would have to grow it.
		 glm_geometry::Sphere s{g_center, 1.0f};
		 glm_geometry::enclose_point<3>(s, g_v3a, 1.1920929e-7f);
		 Keep(s.radius);
	 }},
	// two vertices above the plane: the two-triangle case
	{"plane_clipTriangle", "return glm.plane.clipTriangle, vec3(0, 0, 1), 0, vec3(0, 0, 1), vec3(2, 0, -1), vec3(0, 2, 1)",
	 [] {
		 benchmark::DoNotOptimize(g_up);
		 // Room for two triangles of three vertices. The heights over the plane z = 0 are 1, -1
		 // and 1, so cutting off the low corner leaves a four-sided shape, which takes two
		 // triangles.
		 glm::vec3 out[6];
		 Keep(glm_geometry::plane_clip_triangle({g_up, 0.0f}, {g_up, glm::vec3(2.0f, 0.0f, -1.0f), glm::vec3(0.0f, 2.0f, 1.0f)}, out));
		 Keep(out[0]);
	 }},
	// a 64-vertex convex polygon (a circle in z = 0) and a point inside it
	{"polygon_contains_64",
	 "local t = {} for i = 1, 64 do local a = i / 64 * 2 * math.pi t[i] = vec3(math.cos(a) * 5, math.sin(a) * 5, 0) end return glm.polygon.contains, glm.polygon.new(t), vec3(1, 2, 0)",
	 [] {
		 // Built on the first call and then reused, so that building the polygon isn't timed with
		 // every test, just as the Lua row builds its polygon in the setup.
		 static const std::vector<glm::vec4> slots = [] {
			 std::vector<glm::vec4> p;
			 for (int i = 1; i <= 64; ++i)
			 {
				 // Walks the circle of radius 5 once: i = 16 gives a quarter turn and the point
				 // (0, 5, 0), up to rounding. The tested point (1, 2, 0) is about 2.24 from the
				 // centre, well inside.
				 double a = i / 64.0 * 2.0 * M_PI;
				 p.emplace_back(std::cos(a) * 5.0, std::sin(a) * 5.0, 0.0, 0.0);
			 }
			 return p;
		 }();
		 benchmark::DoNotOptimize(g_v3a);
		 glm_geometry::PolygonPoints points(slots);
		 Keep(glm_geometry::polygon_contains_point(points, glm::vec3(1.0f, 2.0f, 0.0f), glm_geometry::PolygonSide::Either, 1.1920929e-7f));
	 }},
	// per call of 1000 points: divide by 1000 for the time per point
	{"optimalEnclosingSphere_1000",
	 "local t = {} for i = 1, 1000 do t[i] = vec3(math.sin(i) * 10, math.cos(i * 1.3) * 7, math.sin(i * 0.7) * 3) end return glm.sphere.optimalEnclosingSphere, t",
	 [] {
		 static const std::vector<glm::vec3> points = [] {
			 std::vector<glm::vec3> p;
			 for (int i = 1; i <= 1000; ++i)
				 p.emplace_back(std::sin(i) * 10.0, std::cos(i * 1.3) * 7.0, std::sin(i * 0.7) * 3.0);
			 return p;
		 }();
		 // the routine on the same points, collected as the module collects them
		 std::vector<glm::vec3> copy(points.begin(), points.end());
		 // The routine works on the copy, so whatever it does to its array, the shared points keep
		 // their values and order for the next call. The copy and its allocation count towards the
		 // C++ time.
		 Keep(glm_geometry::sphere_optimal_enclosing(copy.data(), copy.size()).radius);
	 }},
	{"covariance_1000_vector3",
	 "local t = {} for i = 1, 1000 do t[i] = vec3(i % 7, i % 11, i % 13) end return glm.computeCovarianceMatrix, t, mat3()",
	 [] {
		 // The end cursor is one past the last point, so the walk covers all 1000 points on every
		 // call, and a single benchmark iteration visits a million.
		 PointWalk begin{g_points.data()}, end{g_points.data() + g_points.size()};
		 Keep(glm_geometry::covariance<3, false>(begin, end, glm::vec3(0.0f)));
	 }},
};

// module functions on numbers beside the dialect's own math functions
struct PeerRow
{
	const char* name;
	const char* setup;
	const char* peer;
};

// These rows have no floor run: both sides carry the same call cost, so the ratio compares whole
// calls.
const PeerRow kPeerRows[] = {
	{"sin_number", "return glm.sin, 0.5", "return math.sin, 0.5"},
	{"floor_number", "return glm.floor, 2.5", "return math.floor, 2.5"},
	{"abs_number", "return glm.abs, -2.5", "return math.abs, -2.5"},
};

// Turns each row of the first table into three benchmarks and each row of the second into two,
// told apart by a suffix such as equal_vector3/lua, which a name filter on the command line can
// select. The lambdas copy just the pointers out of the row; these stay valid because they refer
// to string literals and functions.
void RegisterAll()
{
	for (const Row& row : kRows)
	{
		benchmark::RegisterBenchmark((std::string(row.name) + "/lua").c_str(),
		                             [setup = row.setup](benchmark::State& s) { RunLua(s, setup, false); });
		// Same setup with the function swapped for the floor; subtract this time from the /lua one
		// to get the cost of the module function itself.
		benchmark::RegisterBenchmark((std::string(row.name) + "/floor").c_str(),
		                             [setup = row.setup](benchmark::State& s) { RunLua(s, setup, true); });
		benchmark::RegisterBenchmark((std::string(row.name) + "/cpp").c_str(),
		                             [cpp = row.cpp](benchmark::State& s) { RunCpp(s, cpp); });
	}
	for (const PeerRow& row : kPeerRows)
	{
		benchmark::RegisterBenchmark((std::string(row.name) + "/lua").c_str(),
		                             [setup = row.setup](benchmark::State& s) { RunLua(s, setup, false); });
		benchmark::RegisterBenchmark((std::string(row.name) + "/math").c_str(),
		                             [setup = row.peer](benchmark::State& s) { RunLua(s, setup, false); });
	}
}
}

int main(int argc, char** argv)
{
	// Must come before RunSpecifiedBenchmarks, which runs only what is registered by then.
	// Initialize reads the library's flags, such as the filter, from the command line.
	RegisterAll();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
