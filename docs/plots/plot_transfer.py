# The clipper curves of three model files, reference and 8-channel model, from the files alone.
# Run with Debian's python3-numpy and python3-matplotlib from anywhere in the tree.
import json, os, numpy as np, matplotlib
ROOT=os.path.abspath(os.path.join(os.path.dirname(__file__),'..','..'))
matplotlib.use('Agg'); import matplotlib.pyplot as plt
KS=[6]*7+[6]*7+[15,15]+[6]*7
def layers(weights,M):
    it=iter(weights); nxt=lambda n:[next(it) for _ in range(n)]
    nxt(M); out=[]
    for K in KS:
        conv=np.array(nxt(M*M*K)).reshape(M,M,K); b=np.array(nxt(M)); mix=nxt(M)
        v=np.array(nxt(M*M)).reshape(M,M); e=np.array(nxt(M)); out.append((K,conv,b,v,e))
    return out
def curve(path,w):
    f=json.load(open(path)); m=f['config']['submodels'][1]['model']; L=layers(m['weights'],8)
    y=np.zeros_like(w)
    for K,conv,b,v,e in L[9:16]:
        z=np.outer(w,conv[:,1,K-1])+b
        a=np.where(z>=0,z,np.float32(0.01)*z)
        y+=a@v[2,:]+e[2]
    return y
def ref(path,w):
    r=json.load(open(path))['metadata']['training']['reference_chain']
    x=10**(float(r['drive_db'])/20)*w; c=float(r['negative_ceiling_c'])
    return np.where(x>=0,np.tanh(x),c*np.tanh(x/c))
w=np.linspace(-1.0,1.0,2001)
plt.figure(figsize=(7,5))
for g,c in [(1.0,'tab:blue'),(5.5,'tab:green'),(10.0,'tab:red')]:
    p=ROOT+'/resources/models/BOOST-GAIN%.1f.wav.nam'%g
    plt.plot(w,ref(p,w),color=c,lw=2.5,alpha=0.5,label='reference clipper, gain %.1f'%g)
    plt.plot(w,curve(p,w),'--',color=c,lw=1,label='8-channel model (layers 9-15), gain %.1f'%g)
plt.axhline(0,color='k',lw=0.5); plt.axvline(0,color='k',lw=0.5)
plt.xlabel('clipper input w (after coupling and pre-emphasis)'); plt.ylabel('clipper output')
plt.title('Drive and asymmetric soft clipper: reference and model'); plt.legend(fontsize=8); plt.grid(alpha=0.3)
plt.tight_layout(); plt.savefig(ROOT+'/docs/transfer-curve.png',dpi=90)
