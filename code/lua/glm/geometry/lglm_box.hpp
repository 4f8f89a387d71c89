/*
** Points against axis-aligned boxes, as plain functions on GLM values.
*/

#ifndef lglm_box_hpp
#define lglm_box_hpp

#include <glm/glm.hpp>

#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

/* the box's point nearest to p: p clamped into [min, max] per component,
   min first (an inverted box gives max) */
template <int D>
inline Vec<D> box_closest_point (const Box<D> &box, const Vec<D> &p) {
  Vec<D> r;
  for (int i = 0; i < D; i++) {
    const float v = box.min[i] > p[i] ? box.min[i] : p[i];
    r[i] = box.max[i] < v ? box.max[i] : v;
  }
  return r;
}

/* corner i: bit D-1-k of i takes axis k from max (corner 0 is min) */
template <int D>
inline Vec<D> box_corner (const Box<D> &box, int i) {
  Vec<D> r;
  for (int k = 0; k < D; k++)
    r[k] = (i >> (D - 1 - k)) & 1 ? box.max[k] : box.min[k];
  return r;
}

}  // namespace glm_geometry

#endif
