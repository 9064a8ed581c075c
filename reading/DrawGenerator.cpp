#include "reading/DrawGenerator.h"

std::uint32_t DrawGenerator::Step(std::uint32_t state) {
    return state * 22695477u + 1u;  // unsigned arithmetic wraps mod 2^32
}

int DrawGenerator::Output(std::uint32_t state) {
    return static_cast<int>((state >> 16) & 0x7FFF);
}

void DrawGenerator::Seed(std::uint32_t value) {
    state_ = Step(value);
}

int DrawGenerator::Next() {
    state_ = Step(state_);
    return Output(state_);
}

int DrawGenerator::Peek() const {
    return Output(Step(state_));
}
