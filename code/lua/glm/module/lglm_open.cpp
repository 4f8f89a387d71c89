/*
** luaopen_glm: the module table from one row list (the dialect's
** constructors, then each family's rows, with placeholders for what later
** steps store), the geometry sub-tables and the polygon metatable, then
** the constants, the __index closure, the identity strings, the math
** library's three fields and the per-type metatables.
*/

#define LUA_CORE

#include "lprefix.h"

#include <span>

#include "lua.h"
#include "lauxlib.h"
#include "lualib.h"

#include "lbasevec.h"
#include "lglm.h"
#include "lobject.h"
#include "lstate.h"
#include "module/lglm_constants.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_polygon_data.hpp"


namespace {

constexpr int kModuleRows = 756;

/* rows 1-30: the base library's constructors, looked up by name */
constexpr const char *constructors[] = {
  "vec", "vec1", "vec2", "vec3", "vec4", "ivec", "ivec1", "ivec2", "ivec3", "ivec4",
  "bvec", "bvec1", "bvec2", "bvec3", "bvec4", "qua", "quat", "mat", "mat2x2", "mat2",
  "mat2x3", "mat2x4", "mat3x2", "mat3x3", "mat3", "mat3x4", "mat4x2", "mat4x3", "mat4x4", "mat4",
};

constexpr gLuaRow constantplaceholders[] = {
  {"cos_one_over_two", nullptr}, {"e", nullptr}, {"epsilon", nullptr}, {"euler", nullptr},
  {"four_over_pi", nullptr}, {"golden_ratio", nullptr}, {"half_pi", nullptr},
  {"ln_ln_two", nullptr}, {"ln_ten", nullptr}, {"ln_two", nullptr}, {"one", nullptr},
  {"one_over_pi", nullptr}, {"one_over_root_two", nullptr}, {"one_over_two_pi", nullptr},
  {"quarter_pi", nullptr}, {"root_five", nullptr}, {"root_half_pi", nullptr},
  {"root_ln_four", nullptr}, {"root_pi", nullptr}, {"root_three", nullptr},
  {"root_two", nullptr}, {"root_two_pi", nullptr}, {"third", nullptr},
  {"three_over_two_pi", nullptr}, {"two_over_pi", nullptr}, {"two_over_root_pi", nullptr},
  {"two_pi", nullptr}, {"two_thirds", nullptr}, {"zero", nullptr}, {"epsilon", nullptr},
};

constexpr gLuaRow laterplaceholders[] = {
  {"type", nullptr}, {"random", nullptr}, {"randomseed", nullptr}, {"pi", nullptr},
  {"eps", nullptr}, {"feps", nullptr}, {"maxinteger", nullptr}, {"mininteger", nullptr},
  {"huge", nullptr}, {"FP_INFINITE", nullptr}, {"FP_NAN", nullptr}, {"FP_ZERO", nullptr},
  {"FP_SUBNORMAL", nullptr}, {"FP_NORMAL", nullptr}, {"__index", nullptr},
  {"aabb", nullptr}, {"line", nullptr}, {"ray", nullptr}, {"triangle", nullptr},
  {"segment", nullptr}, {"sphere", nullptr}, {"plane", nullptr}, {"polygon", nullptr},
  {"aabb2d", nullptr}, {"segment2d", nullptr}, {"circle", nullptr},
  {"_NAME", nullptr}, {"_VERSION", nullptr}, {"_COPYRIGHT", nullptr}, {"_DESCRIPTION", nullptr},
};

/* the family rows after the constructors, in registration order */
const gLuaRows *const families[] = {
  &glm_relational_rows,
  &glm_values_rows,
  &glm_matrix_arith_rows,
  nullptr,  /* the constant placeholders */
  &glm_common_rows,
  &glm_classify_rows,
  &glm_split_rows,
  &glm_minmax_rows,
  &glm_exponential_rows,
  &glm_geometric_rows,
  &glm_ordering_rows,
  &glm_trigonometry_rows,
  &glm_multiples_rows,
  &glm_epsilon_rows,
  &glm_random_rows,
  &glm_noise_rows,
  &glm_colour_rows,
  &glm_components_rows,
  &glm_periodic_rows,
  &glm_special_rows,
  &glm_reduction_rows,
  &glm_easing_rows,
  &glm_fast_rows,
  &glm_norm_rows,
  &glm_projection_vector_rows,
  &glm_rotation_rows,
  &glm_transform_rows,
  &glm_spline_rows,
  &glm_intersection_rows,
  &glm_motion_rows,
  &glm_angle_rows,
  &glm_bits_repeated_rows,
  &glm_bits_rows,
  &glm_packing_format_rows,
  &glm_packing_special_rows,
  &glm_neighbour_rows,
  &glm_quaternion_rows,
  &glm_matrix_rows,
  &glm_clipspace_rows,
  &glm_view_rows,
  &glm_euler_matrix_rows,
  &glm_euler_quaternion_rows,
  &glm_factorisation_rows,
  &glm_axisangle_rows,
  &glm_construction_rows,
  &glm_covariance_rows,
};

/* the plain sub-tables, each created with its row count as the size hint */
struct Subtable {
  const char *name;
  const gLuaRows *rows;
};

const Subtable subtables[] = {
  {"aabb", &glm_aabb_rows},
  {"line", &glm_line_rows},
  {"ray", &glm_ray_rows},
  {"triangle", &glm_triangle_rows},
  {"segment", &glm_segment_rows},
  {"sphere", &glm_sphere_rows},
  {"plane", &glm_plane_rows},
  {"aabb2d", &glm_aabb2d_rows},
  {"segment2d", &glm_segment2d_rows},
  {"circle", &glm_circle_rows},
};


void registerrows (lua_State *L, gLuaRows rows) {
  for (const gLuaRow &row : rows) {
    if (row.func != nullptr)
      lua_pushcfunction(L, row.func);
    else
      lua_pushboolean(L, 0);
    lua_setfield(L, -2, row.name);
  }
}


/* module.__index(value, key): the module's field when it is a function */
int moduleindex (lua_State *L) {
  lua_settop(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_isfunction(L, -1))
    lua_pushnil(L);
  return 1;
}


/* the math library's type, random and randomseed, when it is loaded */
void copymathfields (lua_State *L, int module) {
  int top = lua_gettop(L);
  if (lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE) == LUA_TTABLE &&
      lua_getfield(L, -1, LUA_MATHLIBNAME) == LUA_TTABLE) {
    for (const char *name : {"type", "random", "randomseed"}) {
      lua_getfield(L, -1, name);
      lua_setfield(L, module, name);
    }
  }
  lua_settop(L, top);
}

}  // namespace


int luaopen_glm (lua_State *L) {
  int top = lua_gettop(L);
  lua_createtable(L, 0, kModuleRows);
  for (const char *name : constructors) {
    lua_pushcfunction(L, luaB_vectorconstructor(name));
    lua_setfield(L, -2, name);
  }
  for (const gLuaRows *rows : families)
    registerrows(L, rows != nullptr ? *rows : gLuaRows{constantplaceholders});
  registerrows(L, laterplaceholders);

  for (const Subtable &sub : subtables) {
    lua_createtable(L, 0, static_cast<int>(sub.rows->size()));
    registerrows(L, *sub.rows);
    lua_setfield(L, -2, sub.name);
  }

  /* the polygon metatable gets its rows when the state first opens the
     module; every opening, a later one too, stores it as 'polygon' */
  luaL_checkstack(L, 1, "too many upvalues");
  if (luaL_newmetatable(L, kPolygonMeta)) {
    registerrows(L, glm_polygon_value_rows);
    registerrows(L, glm_polygon_query_rows);
  }
  lua_setfield(L, -2, "polygon");

  for (const gLuaConstant &c : glm_constants) {
    if (c.isinteger)
      lua_pushinteger(L, c.integer);
    else
      lua_pushnumber(L, c.number);
    lua_setfield(L, -2, c.name);
  }

  luaL_checkstack(L, 1, "too many upvalues");
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, moduleindex, 1);
  lua_setfield(L, -2, "__index");

  lua_pushliteral(L, "orbicle-glm");
  lua_setfield(L, -2, "_NAME");
  lua_pushliteral(L, "orbicle-glm 0.1.5");
  lua_setfield(L, -2, "_VERSION");
  lua_pushliteral(L, "Copyright (C) the Quovan Server developers");
  lua_setfield(L, -2, "_COPYRIGHT");
  lua_pushliteral(L, "glm bindings for Lua");
  lua_setfield(L, -2, "_DESCRIPTION");

  copymathfields(L, top + 1);

  /* the per-type metatables are roots of the collector: no barrier */
  Table *module = hvalue(s2v(L->top - 1));
  if (G(L)->mt[LUA_TVECTOR] == nullptr)
    G(L)->mt[LUA_TVECTOR] = module;
  if (G(L)->mt[LUA_TMATRIX] == nullptr)
    G(L)->mt[LUA_TMATRIX] = module;
  return 1;
}
