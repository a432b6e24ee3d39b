$definevariable dir "models"
$definemacro body name file \\
$body $name$ $file$
$include "more.qci"
$if 1
$modelname "$dir$/x.mdl"
$else
$bogus
$endif

@@@ more.qci
$scale 2
$cdmaterials "mats"
