# Reference EEM solutions for tests/chem/forcefield/test_eem.cpp (numpy.linalg.solve);
# run with a Python that has NumPy. Not needed by the build or the tests.
import numpy as np
P={'O1':(2.825,0.844),'O2':(2.789,0.834),'H1':(2.385,0.737),'N1':(2.595,0.468),'C1':(2.482,0.464),'C2':(2.464,0.392)}
mols={
'water':(0,[('O1',0,0,0.1173),('H1',0,0.7572,-0.4692),('H1',0,-0.7572,-0.4692)]),
'ammonium':(1,[('N1',0,0,0),('H1',0.5947,0.5947,0.5947),('H1',-0.5947,-0.5947,0.5947),('H1',-0.5947,0.5947,-0.5947),('H1',0.5947,-0.5947,-0.5947)]),
'acetate':(-1,[('C1',0,0,0),('C2',1.52,0,0),('O2',2.12,1.1,0),('O1',2.12,-1.1,0),('H1',-0.39,1.02,0),('H1',-0.39,-0.51,0.885),('H1',-0.39,-0.51,-0.885)]),
'methanol':(0,[('C1',0,0,0),('O1',1.43,0,0),('H1',1.76,0.89,0),('H1',-0.36,1.03,0),('H1',-0.36,-0.51,0.89),('H1',-0.36,-0.51,-0.89)]),
}
k=0.302
for name,(Q,atoms) in mols.items():
    n=len(atoms); M=np.zeros((n+1,n+1)); b=np.zeros(n+1)
    X=np.array([a[1:] for a in atoms],dtype=float)
    for i,a in enumerate(atoms):
        A,B=P[a[0]]; M[i,i]=B; b[i]=-A; M[i,n]=M[n,i]=1
        for j in range(n):
            if j!=i: M[i,j]=k/np.linalg.norm(X[i]-X[j])
    b[n]=Q
    x=np.linalg.solve(M,b)
    print(name, ' '.join('%.15g'%v for v in x[:n]), 'chi=%.15g'%(-x[n]), 'cond1=%.6g'%(1/np.linalg.cond(M,1)))
