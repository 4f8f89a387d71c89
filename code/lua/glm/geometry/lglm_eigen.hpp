/*
** The covariance of a list of points and the eigen decomposition of a
** symmetric matrix (Householder tridiagonalisation, then the implicit QL
** iteration, at most 30 sweeps per eigenvalue), with the eigenvalues
** sorted largest first. Plain functions on GLM values.
*/

#ifndef lglm_eigen_hpp
#define lglm_eigen_hpp

#include <glm/glm.hpp>

#include "geometry/lglm_shapes.hpp"

namespace glm_geometry {

template <int D> using Mat = glm::mat<D, D, float, glm::defaultp>;

/* the mean of (p - centre)(p - centre)^T over a walk from begin to end;
   with Centred false the points are taken as they are */
template <int D, bool Centred, typename Iterator>
Mat<D> covariance (Iterator it, const Iterator &end, const Vec<D> &centre) {
  Mat<D> m(0.0f);
  unsigned count = 0;
  for (; !it.Equals(end); it.Advance()) {
    Vec<D> v = it.Read();
    if constexpr (Centred)
      v -= centre;
    for (int x = 0; x < D; x++)
      for (int y = 0; y < D; y++)
        m[x][y] += v[x] * v[y];
    count++;
  }
  if (count > 0)
    m /= static_cast<float>(count);
  return m;
}

/*
** The eigenvalues and eigenvectors (column i belongs to value i) of a
** symmetric matrix: D when every eigenvalue was found, 0 when the
** iteration gave up, and then the zero vector and the identity.
*/
template <int D>
unsigned eigen (const Mat<D> &m, Vec<D> &values, Mat<D> &vectors);

/* descending values, the columns moving with them; equal values keep their order */
template <int D>
void sorteigen (Vec<D> &values, Mat<D> &vectors);

}  // namespace glm_geometry

#endif
