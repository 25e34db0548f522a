// What the fuzz target and the generator of its seed archives share.
#pragma once

// The Key with which the target reads every input; the seed archives are
// written with it, the wrong-Key seeds with others.
constexpr char kFuzzKey[] = "geheim";
