/*
** The plain values the geometry routines take: each primitive as the
** vectors and numbers a script passes for it, in the same order.
*/

#ifndef lglm_shapes_hpp
#define lglm_shapes_hpp

#include <cmath>

#include <glm/glm.hpp>

namespace glm_geometry {

template <int D> using Vec = glm::vec<D, float, glm::defaultp>;

/* the points min <= x <= max; nothing keeps min below max */
template <int D>
struct Box {
  Vec<D> min, max;
};

template <int D>
struct Ball {
  Vec<D> centre;
  float radius;
};

using Sphere = Ball<3>;
using Circle = Ball<2>;

/* a line or ray: the points p + t dir */
template <int D>
struct Line {
  Vec<D> p, dir;
};

template <int D>
struct Segment {
  Vec<D> a, b;
};

struct Triangle {
  glm::vec3 a, b, c;
};

/* the points x with normal . x = d */
struct Plane {
  glm::vec3 normal;
  float d;
};

inline constexpr float kFloatEpsilon = 1.1920929e-07f;

/* no component infinite or NaN */
template <int D>
inline bool allfinite (const Vec<D> &v) {
  for (int i = 0; i < D; i++)
    if (!std::isfinite(v[i]))
      return false;
  return true;
}

}  // namespace glm_geometry

#endif
