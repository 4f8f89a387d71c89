/*
** The polygon value: creation, point access (1-based), length, the table
** of points, iteration, text, finalisation, equality and the in-place
** arithmetic with vectors, matrices and quaternions. The point list's
** header comes from the Lua state's allocator, its elements from the
** heap; a failure to grow it becomes a Lua error, never an exception
** through the Lua API, and the polygon keeps the points it had.
*/

#define LUA_CORE

#include "lprefix.h"

#include <cstdint>
#include <new>

#include "lua.h"
#include "lauxlib.h"

#include "geometry/lglm_polygons.hpp"
#include "lglm_points.hpp"
#include "module/lglm_families.hpp"
#include "primitives/lglm_polygon_data.hpp"
#include "primitives/lglm_primitive_args.hpp"
#include "primitives/lglm_transform_arg.hpp"


namespace {

constexpr const char *kPolygonLabel = "Polygon";
constexpr const char *kStorageError = "unknown polygon error";

std::size_t count (const gPolygon &poly) { return poly.points != nullptr ? poly.points->size() : 0; }

/* v appended; false when the storage could not grow (the list unchanged) */
bool append (gPolygonPoints &points, const glm::vec3 &v) {
  try {
    points.push_back(glm::vec4(v, 0.0f));
    return true;
  }
  catch (const std::bad_alloc &) {
    return false;
  }
}

int pushpoint (lua_State *L, const gPolygon &poly, std::size_t i) {
  return glmres::push(L, glm::vec3((*poly.points)[i]));
}

/* the polygon argument itself, as the in-place operations return it */
int pushself (lua_State *L, int pos) {
  lua_pushvalue(L, pos);
  return 1;
}

int newpolygon (lua_State *L) {
  const bool fromtable = lua_istable(L, 1);
  if (!fromtable && !lua_isnoneornil(L, 1))
    gLuaBase::ArgError(L, 1, "table");
  auto *poly = static_cast<gPolygon *>(lua_newuserdatauv(L, sizeof(gPolygon), 0));
  poly->points = nullptr;
  poly->position = -1;
  if (luaL_getmetatable(L, kPolygonMeta) != LUA_TTABLE) {
    lua_pop(L, 2);
    luaL_error(L, "invalid polygon metatable");
  }
  lua_setmetatable(L, -2);

  void *ud;
  lua_Alloc alloc = lua_getallocf(L, &ud);
  void *header = alloc(ud, nullptr, 0, sizeof(gPolygonPoints));
  if (header == nullptr)
    luaL_error(L, "%s", kStorageError);
  poly->points = new (header) gPolygonPoints();

  if (fromtable) {
    bool grown = true;
    glm_walk(glmLuaArray::Iterator<3>(L, 1), [&](const glm::vec3 &p) {
      grown = grown && append(*poly->points, p);
    });
    if (!grown)
      luaL_error(L, "%s", kStorageError);
  }
  return 1;
}

/* integer keys 1 to n are the points; other keys the metatable's fields */
int index (lua_State *L) {
  const gPolygon *poly = glm_checkpolygon(L, 1);
  if (lua_isinteger(L, 2)) {
    lua_Integer k = lua_tointeger(L, 2);
    if (k >= 1 && static_cast<std::uint64_t>(k) <= count(*poly))
      return pushpoint(L, *poly, static_cast<std::size_t>(k - 1));
    lua_pushnil(L);
    return 1;
  }
  if (luaL_getmetatable(L, kPolygonMeta) != LUA_TTABLE)
    return 0;
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  return 1;
}

/* replaces point k, or appends at n + 1; a finalised polygon ignores it */
int newindex (lua_State *L) {
  gPolygon *poly = glm_checkpolygon(L, 1);
  if (poly->points == nullptr)
    return 0;
  std::uint64_t k;
  gLuaBase::ReadUInt64(L, 2, k);
  glm::vec3 v = glmarg::vec<3>(L, 3);
  gPolygonPoints &points = *poly->points;
  if (k >= 1 && k <= points.size())
    points[k - 1] = glm::vec4(v, 0.0f);
  else if (k == points.size() + 1) {
    if (!append(points, v))
      luaL_error(L, "%s", kStorageError);
  }
  else
    luaL_error(L, "Invalid %s index", kPolygonLabel);
  return 0;
}

int len (lua_State *L) {
  return glmres::push(L, static_cast<lua_Integer>(count(*glm_checkpolygon(L, 1))));
}

int call (lua_State *L) {
  const gPolygon *poly = glm_checkpolygon(L, 1);
  const std::size_t n = count(*poly);
  lua_createtable(L, static_cast<int>(n), 0);
  for (std::size_t i = 0; i < n; i++) {
    pushpoint(L, *poly, i);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

/* (k + 1, point k + 1) after k, (1, point 1) first; nil at the end */
int next (lua_State *L) {
  const auto *poly = static_cast<const gPolygon *>(luaL_testudata(L, 1, kPolygonMeta));
  if (poly == nullptr)
    gLuaBase::ArgError(L, 1, kPolygonLabel);
  lua_settop(L, 2);
  const std::size_t n = count(*poly);
  std::size_t at;
  if (lua_isnil(L, 2) && n >= 1)
    at = 0;
  else if (lua_isinteger(L, 2) && lua_tointeger(L, 2) >= 1 && static_cast<std::uint64_t>(lua_tointeger(L, 2)) < n)
    at = static_cast<std::size_t>(lua_tointeger(L, 2));
  else {
    lua_pushnil(L);
    return 1;
  }
  lua_pushinteger(L, static_cast<lua_Integer>(at + 1));
  pushpoint(L, *poly, at);
  return 2;
}

/* the argument is left to the iteration function to check */
int pairs (lua_State *L) {
  lua_pushcfunction(L, next);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

int tostring (lua_State *L) {
  const gPolygon *poly = glm_checkpolygon(L, 1);
  if (poly->points == nullptr)
    gLuaBase::ArgError(L, 1, kPolygonLabel);
  lua_pushfstring(L, "Polygon<%I>", static_cast<lua_Integer>(poly->points->size()));
  return 1;
}

/* frees the list once; a second call finds it gone */
int gc (lua_State *L) {
  gPolygon *poly = glm_checkpolygon(L, 1);
  if (poly->points != nullptr) {
    void *ud;
    lua_Alloc alloc = lua_getallocf(L, &ud);
    poly->points->~gPolygonPoints();
    alloc(ud, poly->points, sizeof(gPolygonPoints), 0);
    poly->points = nullptr;
  }
  return 0;
}

/* f(point) on every stored point in place */
template <typename F>
void eachpoint (gPolygon &poly, F &&f) {
  if (poly.points != nullptr)
    for (glm::vec4 &slot : *poly.points)
      slot = glm::vec4(f(glm::vec3(slot)), 0.0f);
}

int negate (lua_State *L) {
  eachpoint(*glm_checkpolygon(L, 1), [](const glm::vec3 &p) { return -p; });
  return pushself(L, 1);
}

template <int Sign>
int move (lua_State *L) {
  gPolygon *poly = glm_checkpolygon(L, 1);
  glm::vec3 v = glmarg::vec<3>(L, 2) * static_cast<float>(Sign);
  eachpoint(*poly, [&](const glm::vec3 &p) { return p + v; });
  return pushself(L, 1);
}

/* the same count and exactly equal points in order (NaN unequal, -0 = 0) */
int equals (lua_State *L) {
  gPolygon *a = glm_checkpolygon(L, 1), *b = glm_checkpolygon(L, 2);
  glm_geometry::PolygonPoints pa = glm_polygonview(*a), pb = glm_polygonview(*b);
  bool same = pa.size() == pb.size();
  for (std::size_t i = 0; same && i < pa.size(); i++)
    same = pa[i] == pb[i];
  return glmres::push(L, same);
}

/* the transform first, the polygon second; a matrix acts as its affine
   part (no division by a fourth row), a quat by the rotation formula */
int multiply (lua_State *L) {
  gTransform m = glm_readtransform(L, 1);
  gPolygon *poly = glm_checkpolygon(L, 2);
  if (poly->points == nullptr)
    return pushself(L, 2);
  if (m.matrix == nullptr)
    glm_geometry::polygon_transform(m.q, std::span<glm::vec4>(poly->points->data(), poly->points->size()));
  else
    eachpoint(*poly, [&](const glm::vec3 &p) { return m.affine.point(p); });
  return pushself(L, 2);
}

constexpr gLuaRow rows[] = {
  {"__gc", gc},
  {"__index", index},
  {"__newindex", newindex},
  {"__len", len},
  {"__call", call},
  {"__pairs", pairs},
  {"__unm", negate},
  {"__eq", equals},
  {"__add", move<1>},
  {"__sub", move<-1>},
  {"__mul", multiply},
  {"__tostring", tostring},
  {"new", newpolygon},
  {"operator_negate", negate},
  {"operator_equals", equals},
  {"operator_add", move<1>},
  {"operator_sub", move<-1>},
  {"operator_mul", multiply},
};

}  // namespace

const gLuaRows glm_polygon_value_rows{rows};
