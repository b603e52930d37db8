// A stand-in for SDL2's library with one of its functions only: a program
// that loads SDL must refuse it whole, not call what it lacks.
extern "C" const char* SDL_GetError() {
    return "a stand-in without SDL";
}
