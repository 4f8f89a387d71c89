/*
** The polygon value: a full userdata under the registry metatable
** "GLM_POLYGON" holding the owning pointer to its point list (null once
** finalised) and a position field. Each point sits in a 16-byte slot, as
** a vector3 carries it. A finalised polygon reads as one without points.
*/

#ifndef lglm_polygon_data_hpp
#define lglm_polygon_data_hpp

#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "lua.h"
#include "lauxlib.h"

#include "geometry/lglm_polygons.hpp"
#include "lglm_base.hpp"

inline constexpr const char *kPolygonMeta = "GLM_POLYGON";

using gPolygonPoints = std::vector<glm::vec4>;

struct gPolygon {
  gPolygonPoints *points;
  std::int32_t position;
};

/* the polygon at 'pos', else the type error labelled "GLM_POLYGON" */
inline gPolygon *glm_checkpolygon (lua_State *L, int pos) {
  void *p = luaL_testudata(L, pos, kPolygonMeta);
  if (p == nullptr)
    gLuaBase::TypeError(L, pos, kPolygonMeta);
  return static_cast<gPolygon *>(p);
}

/* the points as the geometry routines read them */
inline glm_geometry::PolygonPoints glm_polygonview (const gPolygon &poly) {
  if (poly.points == nullptr)
    return {};
  return glm_geometry::PolygonPoints(std::span<const glm::vec4>(poly.points->data(), poly.points->size()));
}

/* f(point) for every point, none for a finalised polygon */
template <typename F>
inline void glm_polygonpoints (const gPolygon &poly, F &&f) {
  if (poly.points != nullptr)
    for (const glm::vec4 &p : *poly.points)
      f(glm::vec3(p));
}

#endif
