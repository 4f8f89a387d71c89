/*
** The plane sub-table's queries: distances, signed distances of points
** and extended objects, closest points, containment, crossings and
** clipping. Each takes the plane at arguments 1 and 2.
*/

#ifndef lglm_plane_queries_hpp
#define lglm_plane_queries_hpp

#include "lua.h"

namespace glmplane {

int distance (lua_State *L);
int distanceSegment (lua_State *L);
int distanceSphere (lua_State *L);
int signedDistance (lua_State *L);
int signedDistanceLine (lua_State *L);
int signedDistanceSegment (lua_State *L);
int signedDistanceRay (lua_State *L);
int signedDistanceAABB (lua_State *L);
int signedDistanceSphere (lua_State *L);
int signedDistanceTriangle (lua_State *L);
int closestPointRay (lua_State *L);
int closestPointSegment (lua_State *L);
int contains (lua_State *L);
int containsLine (lua_State *L);
int containsSegment (lua_State *L);
int containsTriangle (lua_State *L);
int intersectsRay (lua_State *L);
int intersectsLine (lua_State *L);
int intersectsSegment (lua_State *L);
int intersectsTriangle (lua_State *L);
int intersectsSphere (lua_State *L);
int intersectsAABB (lua_State *L);
int intersectsPlane (lua_State *L);
int clipSegment (lua_State *L);
int clipLine (lua_State *L);
int clipTriangle (lua_State *L);

}  // namespace glmplane

#endif
