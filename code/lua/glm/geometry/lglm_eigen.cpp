/*
** The symmetric eigen solver: tridiagonalisation by Householder
** reflections, accumulating the transformation, then the QL iteration
** with implicit shifts on the tridiagonal matrix.
*/

#include "geometry/lglm_eigen.hpp"

#include <cmath>
#include <utility>

namespace glm_geometry {

namespace {

/* a[row][column] := the Householder reduction of the symmetric a; d gets
   the diagonal, e the subdiagonal (e[0] = 0), a the orthogonal transform */
template <int D>
void tridiagonalise (float (&a)[D][D], float (&d)[D], float (&e)[D]) {
  for (int i = D - 1; i > 0; i--) {
    int l = i - 1;
    float h = 0.0f;
    if (l > 0) {
      float scale = 0.0f;
      for (int k = 0; k <= l; k++)
        scale += std::fabs(a[i][k]);
      if (scale == 0.0f)
        e[i] = a[i][l];
      else {
        for (int k = 0; k <= l; k++) {
          a[i][k] /= scale;
          h += a[i][k] * a[i][k];
        }
        float f = a[i][l];
        float g = f >= 0.0f ? -std::sqrt(h) : std::sqrt(h);
        e[i] = scale * g;
        h -= f * g;
        a[i][l] = f - g;
        f = 0.0f;
        for (int j = 0; j <= l; j++) {
          a[j][i] = a[i][j] / h;
          g = 0.0f;
          for (int k = 0; k <= j; k++)
            g += a[j][k] * a[i][k];
          for (int k = j + 1; k <= l; k++)
            g += a[k][j] * a[i][k];
          e[j] = g / h;
          f += e[j] * a[i][j];
        }
        float hh = f / (h + h);
        for (int j = 0; j <= l; j++) {
          f = a[i][j];
          e[j] = g = e[j] - hh * f;
          for (int k = 0; k <= j; k++)
            a[j][k] -= f * e[k] + g * a[i][k];
        }
      }
    }
    else
      e[i] = a[i][l];
    d[i] = h;
  }
  d[0] = 0.0f;
  e[0] = 0.0f;
  for (int i = 0; i < D; i++) {
    int l = i - 1;
    if (d[i] != 0.0f) {
      for (int j = 0; j <= l; j++) {
        float g = 0.0f;
        for (int k = 0; k <= l; k++)
          g += a[i][k] * a[k][j];
        for (int k = 0; k <= l; k++)
          a[k][j] -= g * a[k][i];
      }
    }
    d[i] = a[i][i];
    a[i][i] = 1.0f;
    for (int j = 0; j <= l; j++)
      a[j][i] = a[i][j] = 0.0f;
  }
}

/* the QL iteration on (d, e), rotating z's columns along; false when an
   eigenvalue needs more than 30 sweeps */
template <int D>
bool diagonalise (float (&d)[D], float (&e)[D], float (&z)[D][D]) {
  for (int i = 1; i < D; i++)
    e[i - 1] = e[i];
  e[D - 1] = 0.0f;
  for (int l = 0; l < D; l++) {
    int iterations = 0, m;
    do {
      for (m = l; m < D - 1; m++) {
        float dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd)
          break;
      }
      if (m == l)
        break;
      if (iterations++ == 30)
        return false;
      float g = (d[l + 1] - d[l]) / (2.0f * e[l]);
      float r = std::hypot(g, 1.0f);
      g = d[m] - d[l] + e[l] / (g + (g >= 0.0f ? std::fabs(r) : -std::fabs(r)));
      float s = 1.0f, c = 1.0f, p = 0.0f;
      int i;
      for (i = m - 1; i >= l; i--) {
        float f = s * e[i], b = c * e[i];
        e[i + 1] = r = std::hypot(f, g);
        if (r == 0.0f) {
          d[i + 1] -= p;
          e[m] = 0.0f;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0f * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        for (int k = 0; k < D; k++) {
          f = z[k][i + 1];
          z[k][i + 1] = s * z[k][i] + c * f;
          z[k][i] = c * z[k][i] - s * f;
        }
      }
      if (r == 0.0f && i >= l)
        continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0f;
    } while (true);
  }
  return true;
}

}  // namespace

template <int D>
unsigned eigen (const Mat<D> &m, Vec<D> &values, Mat<D> &vectors) {
  float a[D][D], d[D], e[D];
  for (int r = 0; r < D; r++)
    for (int c = 0; c < D; c++)
      a[r][c] = m[c][r];
  tridiagonalise<D>(a, d, e);
  if (!diagonalise<D>(d, e, a)) {
    values = Vec<D>(0.0f);
    vectors = Mat<D>(1.0f);
    return 0;
  }
  for (int c = 0; c < D; c++) {
    values[c] = d[c];
    for (int r = 0; r < D; r++)
      vectors[c][r] = a[r][c];
  }
  return D;
}

template <int D>
void sorteigen (Vec<D> &values, Mat<D> &vectors) {
  static constexpr int pairs2[][2] = {{0, 1}};
  static constexpr int pairs3[][2] = {{0, 1}, {0, 2}, {1, 2}};
  static constexpr int pairs4[][2] = {{0, 2}, {1, 3}, {0, 1}, {2, 3}, {1, 2}};
  auto exchange = [&](const auto &pairs) {
    for (const auto &p : pairs) {
      if (values[p[0]] < values[p[1]]) {
        std::swap(values[p[0]], values[p[1]]);
        std::swap(vectors[p[0]], vectors[p[1]]);
      }
    }
  };
  if constexpr (D == 2)
    exchange(pairs2);
  else if constexpr (D == 3)
    exchange(pairs3);
  else
    exchange(pairs4);
}

template unsigned eigen<2> (const Mat<2> &, Vec<2> &, Mat<2> &);
template unsigned eigen<3> (const Mat<3> &, Vec<3> &, Mat<3> &);
template unsigned eigen<4> (const Mat<4> &, Vec<4> &, Mat<4> &);
template void sorteigen<2> (Vec<2> &, Mat<2> &);
template void sorteigen<3> (Vec<3> &, Mat<3> &);
template void sorteigen<4> (Vec<4> &, Mat<4> &);

}  // namespace glm_geometry
