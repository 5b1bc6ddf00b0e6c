# Blender's own glTF import of one file, timed inside Blender, for bench/peers/import. Run as
#   blender -b --factory-startup --python blender_import.py -- MODEL.glb
# Prints "IMPORT-MS VALUE": the milliseconds of bpy.ops.import_scene.gltf alone (the add-on
# already loaded: a first, untimed import into another empty scene loads it).
import sys
import time

import numpy

if not hasattr(numpy, "bool"):
    numpy.bool = bool  # Blender 3.4's glTF importer still names it

import bpy

path = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.import_scene.gltf(filepath=path)
bpy.ops.wm.read_factory_settings(use_empty=True)
start = time.perf_counter()
bpy.ops.import_scene.gltf(filepath=path)
elapsed = (time.perf_counter() - start) * 1000
print(f"IMPORT-MS {elapsed:.1f}", flush=True)
