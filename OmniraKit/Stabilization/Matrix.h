// A small fixed-size matrix for the crop-constraint plane fit. Plain value: any thread.
#pragma once

#include <array>
#include <cstddef>

namespace LinearAlgebra {

// R rows of C values of type T, stored row by row.
template <typename T, std::size_t C, std::size_t R>
struct Matrix {
  std::array<T, C * R> values{};

  T& operator()(std::size_t row, std::size_t column) { return values[row * C + column]; }
  const T& operator()(std::size_t row, std::size_t column) const { return values[row * C + column]; }

  // This matrix times the transpose of other: an R × R result, each entry summed in column order.
  Matrix<T, R, R> multiplyByTransposed(const Matrix<T, C, R>& other) const {
    Matrix<T, R, R> result;
    for (std::size_t i = 0; i < R; ++i) {
      for (std::size_t j = 0; j < R; ++j) {
        T sum = T(0);
        for (std::size_t k = 0; k < C; ++k) sum += (*this)(i, k) * other(j, k);
        result(i, j) = sum;
      }
    }
    return result;
  }
};

// An R × K matrix times a K × C one (K = this one's column count), summed in index order.
template <typename T, std::size_t K, std::size_t R, std::size_t C>
Matrix<T, C, R> operator*(const Matrix<T, K, R>& a, const Matrix<T, C, K>& b) {
  Matrix<T, C, R> result;
  for (std::size_t i = 0; i < R; ++i) {
    for (std::size_t j = 0; j < C; ++j) {
      T sum = T(0);
      for (std::size_t k = 0; k < K; ++k) sum += a(i, k) * b(k, j);
      result(i, j) = sum;
    }
  }
  return result;
}

}  // namespace LinearAlgebra
