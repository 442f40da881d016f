"""An nginx of its own (prefix, configuration, one worker, sendfile) for the benchmarks."""
import os
import shutil

NGINX = shutil.which("nginx") or "/usr/sbin/nginx"


def nginx_args(work, listen, root):
    """The command line of an nginx serving root on listen, with everything under work."""
    prefix = os.path.join(work, "nginx")
    os.makedirs(os.path.join(prefix, "logs"), exist_ok=True)
    conf = os.path.join(prefix, "nginx.conf")
    with open(conf, "w") as f:
        f.write(f"""daemon off;
worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/logs/error.log warn;
events {{ worker_connections 1024; }}
http {{
  access_log off;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  autoindex on;
  keepalive_requests 1000000;
  client_body_temp_path {prefix}/body;
  proxy_temp_path {prefix}/proxy;
  fastcgi_temp_path {prefix}/fastcgi;
  default_type application/octet-stream;
  server {{
    listen {listen};
    root {root};
  }}
}}
""")
    return [NGINX, "-p", prefix, "-c", conf, "-e", os.path.join(prefix, "logs", "error.log")]
