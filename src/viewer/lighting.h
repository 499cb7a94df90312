#pragma once
// Material, light 0 and light-model state of the scene.

void setupLighting();
