// A two-bone crate robot: one skinned, textured mesh with an idle and a walk.
$modelname "example/crate_bot.mdl"
$cdmaterials "models/example"
$surfaceprop "metal"

$body body "crate_bot.tqd"

$sequence idle "idle.tqa" loop fps 30
$sequence walk "walk.tqa" loop fps 30 LX LY
