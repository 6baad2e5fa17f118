%chk=formaldehyde.chk
#p hf/3-21g opt

formaldehyde optimisation

0 1
C    0.000000    0.000000   -0.528500
O    0.000000    0.000000    0.677500
H    0.000000    0.934900   -1.116300
H    0.000000   -0.934900   -1.116300

--Link1--
%chk=formaldehyde.chk
#p hf/3-21g freq geom=allcheck guess=read

--Link1--
%chk=formaldehyde_cation.chk
#p uhf/3-21g sp geom=connectivity

formaldehyde cation at the neutral geometry

1 2
C    0.000000    0.000000   -0.528500
O    0.000000    0.000000    0.677500
H    0.000000    0.934900   -1.116300
H    0.000000   -0.934900   -1.116300

1 2 2.0 3 1.0 4 1.0
2
3
4

