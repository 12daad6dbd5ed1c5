#pragma once
// What a new company has set up so far: the home page lists the first steps
// with their state, each opening the page where it is done.
#include <string>

namespace tavik {

struct PrimerosPasos {
  bool empresa = false;     // the company data carry a RIF
  bool parametros = false;  // the legal parameters were reviewed and saved once
  long long materiales = 0;    // active materials
  long long trabajadores = 0;  // active workers
  long long departamentos = 0;
  long long periodos = 0;
};

// The state of each first step, read on one connection.
PrimerosPasos primeros_pasos();

}  // namespace tavik
