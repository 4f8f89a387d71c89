/*
** The spring step of smoothDamp as a plain function on numbers and GLM
** vectors, so that the benchmark can time it beside the Lua call.
*/

#ifndef lglm_damp_hpp
#define lglm_damp_hpp

#include <cmath>

#include <glm/glm.hpp>

namespace glm_motion {

template <typename T> constexpr T kEpsilon = T(1.1920928955078125e-07);
template <> constexpr double kEpsilon<double> = 2.220446049250313e-16;

inline double dotof (double a, double b) { return a * b; }
template <int N, typename T, glm::qualifier Q>
T dotof (const glm::vec<N, T, Q> &a, const glm::vec<N, T, Q> &b) { return glm::dot(a, b); }

/* one critically damped step in the precision T of the path: the new value
   and velocity; overshooting the target lands on it with no velocity */
template <typename T, typename V>
void damp (V current, V target, V velocity, T smoothTime, T maxSpeed, T deltaTime, V &output, V &newvelocity) {
  smoothTime = smoothTime > kEpsilon<T> ? smoothTime : kEpsilon<T>;  /* NaN too */
  T omega = T(2) / smoothTime;
  T x = omega * deltaTime;
  T decay = T(1) / ((x * T(0.48)) * x + (x + T(1)) + ((x * T(0.235)) * x) * x);
  V change = current - target;
  T maxChange = maxSpeed * smoothTime;
  T length2 = dotof(change, change);
  if (length2 > maxChange * maxChange)
    change = change / std::sqrt(length2) * maxChange;
  V temp = (velocity + omega * change) * deltaTime;
  newvelocity = (velocity - omega * temp) * decay;
  output = (current - change) + (change + temp) * decay;
  if (dotof(target - current, output - target) > T(0)) {
    output = target;
    newvelocity = V(0);
  }
}

}  // namespace glm_motion

#endif
